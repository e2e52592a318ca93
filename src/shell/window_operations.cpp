// The window operations the interface is granted (minimize, toggle maximize,
// close, start dragging, is/set resizable, set shadow, set full screen), done
// on the GTK window. The channel's operation table routes them here.
#include <string>

#include "shell/shell_state.hpp"

namespace vr {

namespace {

constexpr const char* kNoShadowClass = "vistaroam-no-shadow";

class GtkWindowControl final : public WindowControl {
public:
    explicit GtkWindowControl(ShellState& state) : state_(state) {}

    void minimize() override { gtk_window_iconify(state_.window); }

    void toggle_maximize() override {
        if (gtk_window_is_maximized(state_.window)) gtk_window_unmaximize(state_.window);
        else gtk_window_maximize(state_.window);
    }

    void close() override {
        // Closed once the answer is on its way.
        g_idle_add([](gpointer w) { gtk_window_close(GTK_WINDOW(w)); return G_SOURCE_REMOVE; }, state_.window);
    }

    void start_dragging() override {
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(state_.window));
        GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
        gint x = 0, y = 0;
        gdk_device_get_position(pointer, nullptr, &x, &y);
        gtk_window_begin_move_drag(state_.window, 1, x, y, GDK_CURRENT_TIME);
    }

    bool is_resizable() override { return gtk_window_get_resizable(state_.window); }

    // Keeps the content's size when resizing is switched off: a GTK window
    // that cannot be resized otherwise falls back to its size request. Back
    // on, the content's request is the least size again.
    void set_resizable(bool resizable) override {
        GtkWidget* content = gtk_bin_get_child(GTK_BIN(state_.window));
        const WindowConfig& config = state_.context.config.window;
        if (!resizable) {
            gtk_widget_set_size_request(content, gtk_widget_get_allocated_width(content),
                                        gtk_widget_get_allocated_height(content));
        } else {
            gtk_widget_set_size_request(content, config.min_width, config.min_height);
        }
        gtk_window_set_resizable(state_.window, resizable);
    }

    // The shadow is drawn with the client-side decorations; a style class
    // takes it away (full screen drops it by itself).
    void set_shadow(bool value) override {
        state_.shadow = value;
        GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(state_.window));
        if (value) gtk_style_context_remove_class(style, kNoShadowClass);
        else gtk_style_context_add_class(style, kNoShadowClass);
    }

    void set_fullscreen(bool value) override {
        if (value) gtk_window_fullscreen(state_.window);
        else gtk_window_unfullscreen(state_.window);
    }

private:
    ShellState& state_;
};

} // namespace

std::unique_ptr<WindowControl> make_window_control(ShellState& state) {
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = std::string("window.") + kNoShadowClass + " decoration { box-shadow: none; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    return std::make_unique<GtkWindowControl>(state);
}

} // namespace vr

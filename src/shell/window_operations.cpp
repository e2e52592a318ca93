// The window operations the interface is granted (minimize, toggle maximize,
// close, start dragging, is/set resizable, set shadow, set full screen), done
// on the GTK window. The channel's operation table routes them here.
#include "shell/shell_state.hpp"

namespace vr {

namespace {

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

    // Keeps the window's size when resizing is switched off: a GTK window
    // that cannot be resized otherwise falls back to its size request.
    void set_resizable(bool resizable) override {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(state_.window));
        if (!resizable) {
            gint w = 0, h = 0;
            gtk_window_get_size(state_.window, &w, &h);
            gtk_widget_set_size_request(child, w, h);
        } else {
            gtk_widget_set_size_request(child, -1, -1);
        }
        gtk_window_set_resizable(state_.window, resizable);
    }

    // The frameless X11 window's shadow is the window manager's.
    void set_shadow(bool value) override { state_.shadow = value; }

    void set_fullscreen(bool value) override {
        if (value) gtk_window_fullscreen(state_.window);
        else gtk_window_unfullscreen(state_.window);
    }

private:
    ShellState& state_;
};

} // namespace

std::unique_ptr<WindowControl> make_window_control(ShellState& state) {
    return std::make_unique<GtkWindowControl>(state);
}

} // namespace vr

// The window operations the interface is granted: minimize, toggle maximize,
// close, start dragging, is/set resizable, set shadow, set full screen. They
// travel on the command channel as "window.<operation>"; any other
// "window.*" name is refused.
#include <utility>

#include "shell/shell_state.hpp"

namespace vr {

namespace {

const Reply kNull{true, "null"};

// The boolean argument "value", or an error text.
bool flag_argument(const CommandMessage& message, bool& value, std::string& error) {
    const auto* args = std::get_if<nlohmann::json>(&message.payload);
    if (!args || !args->is_object() || !args->contains("value") || !(*args)["value"].is_boolean()) {
        error = "invalid args `value` for command `" + message.name + "`: expected a boolean";
        return false;
    }
    value = (*args)["value"].get<bool>();
    return true;
}

void start_dragging(GtkWindow* window) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
    gint x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    gtk_window_begin_move_drag(window, 1, x, y, GDK_CURRENT_TIME);
}

// Keeps the window's size when resizing is switched off: a GTK window that
// cannot be resized otherwise falls back to its size request.
void set_resizable(GtkWindow* window, bool resizable) {
    if (!resizable) {
        gint w = 0, h = 0;
        gtk_window_get_size(window, &w, &h);
        gtk_widget_set_size_request(gtk_bin_get_child(GTK_BIN(window)), w, h);
    } else {
        gtk_widget_set_size_request(gtk_bin_get_child(GTK_BIN(window)), -1, -1);
    }
    gtk_window_set_resizable(window, resizable);
}

Reply window_operation(ShellState& state, const CommandMessage& message) {
    GtkWindow* window = state.window;
    const std::string& op = message.name;
    if (op == "window.minimize") {
        gtk_window_iconify(window);
    } else if (op == "window.toggleMaximize") {
        if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
        else gtk_window_maximize(window);
    } else if (op == "window.close") {
        // Closed once the answer is on its way.
        g_idle_add([](gpointer w) { gtk_window_close(GTK_WINDOW(w)); return G_SOURCE_REMOVE; }, window);
    } else if (op == "window.startDragging") {
        start_dragging(window);
    } else if (op == "window.isResizable") {
        return Reply{true, gtk_window_get_resizable(window) ? "true" : "false"};
    } else if (op == "window.setResizable" || op == "window.setShadow" || op == "window.setFullscreen") {
        bool value = false;
        std::string error;
        if (!flag_argument(message, value, error)) return Reply{false, error};
        if (op == "window.setResizable") set_resizable(window, value);
        else if (op == "window.setFullscreen") value ? gtk_window_fullscreen(window) : gtk_window_unfullscreen(window);
        else state.shadow = value; // the frameless X11 window's shadow is the window manager's
    } else {
        return Reply{false, op + " not allowed"};
    }
    return kNull;
}

} // namespace

Dispatcher with_window_operations(ShellState& state, Dispatcher inner) {
    return [&state, inner = std::move(inner)](CommandMessage message, Responder respond) {
        if (message.name.rfind("window.", 0) != 0) return inner(std::move(message), std::move(respond));
        respond(window_operation(state, message));
        return true;
    };
}

} // namespace vr

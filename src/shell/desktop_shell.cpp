#include "shell/desktop_shell.hpp"

#include <memory>
#include <string>
#include <utility>

#include "app/blocking_pool.hpp"
#include "platform/file_dialog_zenity.hpp"
#include "services/request_cancel.hpp"
#include "shell/shell_state.hpp"
#include "shell/window_answers.hpp"

namespace vr {

namespace {

// Local storage and cache persist here from one start to the next.
std::string website_data_dir() {
    gchar* dir = g_build_filename(g_get_user_data_dir(), "vistaroam", nullptr);
    std::string out = dir;
    g_free(dir);
    return out;
}

WebKitWebContext* make_web_context() {
    const std::string data = website_data_dir();
    const std::string cache = data + "/cache";
    WebKitWebsiteDataManager* manager = WEBKIT_WEBSITE_DATA_MANAGER(g_object_new(
        WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(),
        nullptr));
    WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    return context;
}

WebKitSettings* make_settings() {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_webgl(settings, TRUE);
    webkit_settings_set_enable_javascript(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, g_getenv("VISTAROAM_DEVTOOLS") != nullptr);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, g_getenv("VISTAROAM_CONSOLE") != nullptr);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_media_playback_requires_user_gesture(settings, FALSE);
    // Public services (the geocoder of place search among them) ask callers to
    // identify their application; a page's fetch cannot set User-Agent itself.
    webkit_settings_set_user_agent_with_application_details(settings, "Vistaroam", "0.1");
    return settings;
}

void set_icon(GtkWindow* window, const WindowIcon& icon) {
    if (icon.rgba.empty()) return;
    GBytes* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
                                                  static_cast<int>(icon.height), static_cast<int>(icon.width * 4));
    gtk_window_set_icon(window, pixbuf);
    g_object_unref(pixbuf);
    g_bytes_unref(bytes);
}

// Frameless, yet with the system's resize edges and shadow: GTK draws the
// window's decorations itself (client-side) around an empty title bar that is
// never shown, so no title bar takes room and the interface's own header is
// the top of the window.
void make_frameless(GtkWindow* window) {
    GtkWidget* title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_no_show_all(title_bar, TRUE);
    gtk_window_set_titlebar(window, title_bar);
}

GtkWindow* make_window(const WindowConfig& config, const WindowIcon& icon) {
    GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_widget_set_name(GTK_WIDGET(window), config.label.c_str());
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, config.width, config.height);
    if (!config.decorated) make_frameless(window);
    gtk_window_set_resizable(window, config.resizable);
    set_icon(window, icon);
    return window;
}

// On the window's thread, still inside the main loop: from here on no
// answer reaches the web view, whichever thread it comes on.
void on_window_destroyed(GtkWidget*, gpointer) {
    close_window_answers();
    gtk_main_quit();
}

// The window has closed. What waits on something outside ends at once: a
// web-service call under way (an audio search against a silent service
// holds the lane for minutes within its time limits) fails with a
// "cancelled" error, and a dialog still open is closed, so that its command
// answers as if the user had chosen nothing; later ones do the same without
// waiting. Every save already on the lane then lands before the program
// ends, however long it takes: no give-up cuts one short, which would leave
// the file at its previous version.
void finish_commands_on_close() {
    services::cancel_all_requests("the window was closed");
    platform::close_file_dialogs();
    command_lane().settle();
}

void on_load_changed(WebKitWebView* web_view, WebKitLoadEvent event, gpointer data) {
    ShellState& state = *static_cast<ShellState*>(data);
    if (event == WEBKIT_LOAD_FINISHED && state.hooks.on_page_loaded && is_app_uri(webkit_web_view_get_uri(web_view))) {
        state.hooks.on_page_loaded(state.window, web_view);
    }
}

} // namespace

Outcome<Unit> run_desktop_shell(AppContext context, Dispatcher dispatcher, ShellHooks hooks) {
    if (!gtk_init_check(nullptr, nullptr)) return fail("cannot open a display (is DISPLAY set?)");

    auto state = std::make_unique<ShellState>();
    state->context = std::move(context);
    state->hooks = std::move(hooks);
    state->dispatcher = std::move(dispatcher);
    state->window_control = make_window_control(*state);
    state->shadow = state->context.config.window.shadow;

    WebKitWebContext* web_context = make_web_context();
    register_app_scheme(web_context, *state);
    register_file_scheme(web_context);
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    register_script_messages(content, *state);
    WebKitSettings* settings = make_settings();

    state->web_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                                   "user-content-manager", content, "settings", settings, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    lock_navigation(state->web_view);
    g_signal_connect(state->web_view, "load-changed", G_CALLBACK(on_load_changed), state.get());

    const WindowConfig& config = state->context.config.window;
    state->window = make_window(config, state->context.default_icon);
    gtk_container_add(GTK_CONTAINER(state->window), GTK_WIDGET(state->web_view));
    // The least size is the content's: the client-side decorations' edges
    // come on top of it.
    gtk_widget_set_size_request(GTK_WIDGET(state->web_view), config.min_width, config.min_height);
    if (!config.shadow) state->window_control->set_shadow(false);
    g_signal_connect(state->window, "destroy", G_CALLBACK(on_window_destroyed), nullptr);

    const std::string start = std::string(kAppOrigin) + "/" + config.start_page;
    webkit_web_view_load_uri(state->web_view, start.c_str());
    gtk_widget_show_all(GTK_WIDGET(state->window));
    gtk_widget_grab_focus(GTK_WIDGET(state->web_view));
    gtk_main();

    finish_commands_on_close();
    g_object_unref(web_context);
    return Unit{};
}

} // namespace vr

// What the shell's GTK handlers share while the window lives. Main thread only.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "app/run_context.hpp"
#include "carrier/channel.hpp"
#include "carrier/file_cache.hpp"
#include "carrier/call_order.hpp"
#include "shell/desktop_shell.hpp"

namespace vr {

inline constexpr const char* kAppScheme = "vistaroam";
inline constexpr const char* kFileScheme = "vistaroam-file";
inline constexpr const char* kAppOrigin = "vistaroam://app";

struct ShellState {
    AppContext context;
    Dispatcher dispatcher;   // the command core
    std::unique_ptr<WindowControl> window_control; // the window operations
    ShellHooks hooks;
    FileCache cache;
    CallOrder call_order; // calls reach the core in the order they arrived
    GtkWindow* window = nullptr;
    WebKitWebView* web_view = nullptr;
    bool shadow = true;
};

// Each registers its handlers; defined in its own file.
void register_app_scheme(WebKitWebContext* context, ShellState& state);
void register_file_scheme(WebKitWebContext* context);
void register_script_messages(WebKitUserContentManager* manager, ShellState& state);
void lock_navigation(WebKitWebView* web_view);

// The window operations the interface is granted, done on state.window.
std::unique_ptr<WindowControl> make_window_control(ShellState& state);

// True when the URI is on the app origin ("vistaroam://app/...").
bool is_app_uri(const char* uri);

} // namespace vr

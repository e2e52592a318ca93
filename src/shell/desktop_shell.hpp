// The desktop shell: one GTK window with a WebKitGTK web view that shows the
// interface from the file table and carries its command calls.
#pragma once

#include <functional>
#include <string>

#include "app/outcome.hpp"
#include "app/run_context.hpp"
#include "carrier/channel.hpp"

namespace vr {

struct ShellHooks {
    // Called on the main thread each time a page of the app origin finishes
    // loading, with the GtkWindow* and WebKitWebView*. Test builds drive the
    // page from here; the product sets none.
    std::function<void(void* window, void* web_view)> on_page_loaded;
};

// Opens the window "main" and runs the event loop until the window closes;
// then cuts web calls, closes an open dialog and returns once every command
// on the lane (every save among them) has run to its end. The error text
// says why the shell could not run (no display, for one).
Outcome<Unit> run_desktop_shell(AppContext context, Dispatcher dispatcher, ShellHooks hooks = {});

} // namespace vr

// The product's start-up: the bundled interface and icon, the desktop shell
// and the command core.
#include <utility>

#include "app/command_message.hpp"
#include "app/run.hpp"
#include "shell/desktop_shell.hpp"

namespace vr {

void run() {
    run_with(StartUp{
        bundled_file_table(),
        bundled_icon_png(),
        [](AppContext context) { return run_desktop_shell(std::move(context), &dispatch); },
    });
}

} // namespace vr

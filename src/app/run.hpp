// Start-up: from main to the desktop shell's event loop.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "app/filetable.hpp"
#include "app/outcome.hpp"
#include "app/run_context.hpp"

namespace vr {

// Runs the desktop application with the context until it ends; an error
// text when it cannot run.
using ShellRunner = std::function<Outcome<Unit>(AppContext)>;

struct StartUp {
    FileTable files;
    std::span<const unsigned char> icon_png;
    ShellRunner run_shell;
};

// The program: the bundled file table and icon, the desktop shell with the
// command dispatcher. Returns once the window has closed and the saves it
// left under way have landed; any failure ends the process with exit code
// 101. (Defined with the desktop shell.)
void run();

// The same fixed order with its parts given: build the context on its own
// thread (8 MiB stack), decode the icon into it, run the shell.
void run_with(const StartUp& start);

// Writes the message on standard error and ends the process with code 101.
[[noreturn]] void fatal(const std::string& message);

} // namespace vr

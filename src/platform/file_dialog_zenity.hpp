// The system's file dialogs, shown by zenity as a child process. The
// environment variable VISTAROAM_PICKER names another program that takes the
// same arguments and answers the same way (tests answer dialogs with it).
// zenity prints the chosen path (one per line for several) and exits 0; it
// exits 1 with nothing printed when the user cancels.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/process.hpp"

namespace vr::platform {

struct DialogFilter {
    std::string name;                  // "Vistaroam Project (*.skyloom)"
    std::vector<std::string> patterns; // "*.skyloom"
};

enum class DialogMode { Open, OpenMany, Save };

struct FileDialogSpec {
    DialogMode mode = DialogMode::Open;
    std::string title;
    std::vector<DialogFilter> filters;
    // Proposed file, "{folder}/{name}" or a bare name; empty for none.
    std::string initialPath;
};

// The program that shows dialogs: $VISTAROAM_PICKER when set and not empty, else "zenity".
std::string dialog_program();

// zenity's arguments for the dialog (without the program name). Values travel
// as separate arguments, never through a shell.
std::vector<std::string> zenity_arguments(const FileDialogSpec& spec);

// Shows the dialog and waits until it closes. Nothing when the program
// closed it (close_file_dialogs) before the user answered, or when dialogs
// were already closed for good and it was never shown.
std::optional<RunResult> run_file_dialog(const FileDialogSpec& spec);

// The window has closed: ends the dialog open now (its program and whatever
// that started are killed) and shows no dialog for the rest of the run. Any
// thread.
void close_file_dialogs();

// Tests only: dialogs may be shown again.
void reopen_file_dialogs_for_tests();

} // namespace vr::platform

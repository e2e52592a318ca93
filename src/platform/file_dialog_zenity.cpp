#include "platform/file_dialog_zenity.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

namespace vr::platform {

namespace {

// The dialogs on screen, so that the window's close can end them. A dialog
// is started and entered here under the lock, and the close sets `closed`
// and kills under the same lock: none can slip past it.
struct OpenDialogs {
    std::mutex lock;
    bool closed = false;
    std::set<Child*> open;
    std::set<Child*> killed; // ended by the close, not by the user
};

OpenDialogs& open_dialogs() {
    static auto* dialogs = new OpenDialogs(); // never destroyed: dialogs may outlive main
    return *dialogs;
}

} // namespace

std::string dialog_program() {
    const char* picker = std::getenv("VISTAROAM_PICKER");
    return picker && *picker ? picker : "zenity";
}

std::vector<std::string> zenity_arguments(const FileDialogSpec& spec) {
    std::vector<std::string> args = {"--file-selection", "--title=" + spec.title};
    if (spec.mode == DialogMode::Save) {
        args.push_back("--save");
        args.push_back("--confirm-overwrite");
    }
    if (spec.mode == DialogMode::OpenMany) {
        args.push_back("--multiple");
        args.push_back("--separator=\n");
    }
    if (!spec.initialPath.empty()) args.push_back("--filename=" + spec.initialPath);
    for (const auto& filter : spec.filters) {
        std::string value = filter.name + " |";
        for (const auto& pattern : filter.patterns) value += " " + pattern;
        args.push_back("--file-filter=" + value);
    }
    return args;
}

std::optional<RunResult> run_file_dialog(const FileDialogSpec& spec) {
    std::vector<std::string> argv = {dialog_program()};
    for (auto& a : zenity_arguments(spec)) argv.push_back(std::move(a));

    OpenDialogs& dialogs = open_dialogs();
    std::unique_ptr<Child> child;
    RunResult result;
    {
        std::lock_guard guard(dialogs.lock);
        if (dialogs.closed) return std::nullopt;
        // Its own process group: a wrapper script named by VISTAROAM_PICKER
        // ends together with the dialog it shows.
        child = Child::spawn(argv, result.startError, {}, true);
        if (!child) return result;
        dialogs.open.insert(child.get());
    }
    result.started = true;
    child->close_stdin(); // a dialog reads nothing
    result.run.exit = child->wait().value_or(ProcessExit{});
    result.run.out = child->stdout_text();
    result.run.err = child->stderr_tail();

    std::lock_guard guard(dialogs.lock);
    dialogs.open.erase(child.get());
    // Killed by the close: no answer of the user's. (One that ended by
    // itself just before keeps its answer.)
    if (dialogs.killed.erase(child.get()) && !result.run.exit.exited) return std::nullopt;
    return result;
}

void close_file_dialogs() {
    OpenDialogs& dialogs = open_dialogs();
    std::lock_guard guard(dialogs.lock);
    dialogs.closed = true;
    for (Child* child : dialogs.open) {
        child->kill();
        dialogs.killed.insert(child);
    }
}

void reopen_file_dialogs_for_tests() {
    OpenDialogs& dialogs = open_dialogs();
    std::lock_guard guard(dialogs.lock);
    dialogs.closed = false;
}

} // namespace vr::platform

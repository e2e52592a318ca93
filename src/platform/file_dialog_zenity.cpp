#include "platform/file_dialog_zenity.hpp"

#include <cstdlib>

namespace vr::platform {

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

RunResult run_file_dialog(const FileDialogSpec& spec) {
    std::vector<std::string> argv = {dialog_program()};
    for (auto& a : zenity_arguments(spec)) argv.push_back(std::move(a));
    return run_capture(argv);
}

} // namespace vr::platform

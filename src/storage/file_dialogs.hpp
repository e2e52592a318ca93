// The five file dialogs of project storage and what their answers mean: a
// chosen path, nothing chosen, or an error text.
#pragma once

#include <string>
#include <vector>

#include "app/outcome.hpp"
#include "platform/file_dialog_zenity.hpp"
#include "storage/commands.hpp"

namespace vr::storage {

// The asset import dialog (the open dialogs for projects and label packs
// belong to the commands that show them).
platform::FileDialogSpec asset_import_dialog();

// Runs a one-file dialog. A save dialog whose chosen name has no extension
// gets `defaultExtension` (when not empty), as the user expects of a save
// dialog with a file type filter.
PickerOutcome run_single_file_dialog(const platform::FileDialogSpec& spec, const std::string& defaultExtension = {});

// Runs a multi-select dialog: the chosen paths (empty when cancelled) or an error text.
Outcome<std::vector<std::string>> run_multi_file_dialog(const platform::FileDialogSpec& spec);

// The project save dialog, proposing "{sanitised name}.skyloom" in the default
// projects folder (created first).
PickerOutcome show_save_project_dialog(const std::string& name);

// The export save dialog's default name, filter and extension for a format,
// stamped with `stamp` seconds.
struct ExportDialogChoice {
    std::string defaultName;
    platform::DialogFilter filter;
    std::string extension;
};
ExportDialogChoice export_dialog_choice(const std::string& format, std::uint64_t stamp);

} // namespace vr::storage

// The two commands whose open dialogs belong to the command surface:
// pick_project_file and pick_label_pack_file. The dialog runner is a
// function pointer so that tests can answer the dialog without a display.
#pragma once

#include <optional>

#include "app/outcome.hpp"
#include "app/records.hpp"
#include "storage/commands.hpp"

namespace vr {

using OpenDialogRunner = storage::PickerOutcome (*)(const storage::OpenDialogSpec&);

// Replaces the runner (the system dialog by default); answers the previous one.
OpenDialogRunner set_open_dialog_runner(OpenDialogRunner runner);

const storage::OpenDialogSpec& project_file_dialog();
const storage::OpenDialogSpec& label_pack_file_dialog();

// Null when the user closed the dialog without choosing.
Outcome<std::optional<ProjectFile>> pick_project_file();
Outcome<std::optional<TextAssetFile>> pick_label_pack_file();

} // namespace vr

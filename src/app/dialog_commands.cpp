/*
 * Implements the two pick commands on one helper. pick_and_open runs the current dialog runner on
 * a spec: a failure becomes an error, and a closed dialog becomes an empty optional. A chosen path
 * goes to the opener, whose error passes through unchanged. The runner lives in an atomic pointer,
 * so a test can swap it with set_open_dialog_runner and restore the returned previous one.
 */
#include "app/dialog_commands.hpp"

#include <atomic>

#include "services/commands.hpp"

namespace vr {

namespace {

std::atomic<OpenDialogRunner> current_runner{&storage::run_open_file_dialog};

// "All Files" matches every name, also names without a dot; a filter's
// name shows its patterns, as the dialog lists it.
const storage::FileFilter all_files{"All Files (*.*)", {"*"}};

// Runs the dialog and, when a file was chosen, hands its path to `open`.
template <class T, class Open>
Outcome<std::optional<T>> pick_and_open(const storage::OpenDialogSpec& spec, Open open) {
    // The runner is loaded once per call, so a swap made while a dialog is open affects only later
    // calls.
    const storage::PickerOutcome picked = current_runner.load()(spec);
    switch (picked.kind) {
    case storage::PickerOutcome::Kind::Failed: return fail(picked.text);
    case storage::PickerOutcome::Kind::Nothing: return std::optional<T>{};
    case storage::PickerOutcome::Kind::Chosen: break;
    }
    Outcome<T> opened = open(picked.text);
    if (!opened) return fail(opened.error());
    return std::optional<T>(std::move(opened.value()));
}

} // namespace

OpenDialogRunner set_open_dialog_runner(OpenDialogRunner runner) { return current_runner.exchange(runner); }

const storage::OpenDialogSpec& project_file_dialog() {
    // The function-local static is built once, on first use, so every call returns the same spec
    // object.
    static const storage::OpenDialogSpec spec{
        "Open Vistaroam Project",
        {{"Vistaroam Project (*.skyloom)", {"*.skyloom"}}, all_files},
    };
    return spec;
}

const storage::OpenDialogSpec& label_pack_file_dialog() {
    static const storage::OpenDialogSpec spec{
        "Import Vector Place Label Pack",
        {
            {"Label packs (*.txt;*.tsv;*.csv;*.json;*.geojson)", {"*.txt", "*.tsv", "*.csv", "*.json", "*.geojson"}},
            {"GeoNames text (*.txt;*.tsv)", {"*.txt", "*.tsv"}},
            {"GeoJSON (*.geojson;*.json)", {"*.geojson", "*.json"}},
            all_files,
        },
    };
    return spec;
}

Outcome<std::optional<ProjectFile>> pick_project_file() {
    return pick_and_open<ProjectFile>(project_file_dialog(), storage::open_project_file);
}

Outcome<std::optional<TextAssetFile>> pick_label_pack_file() {
    return pick_and_open<TextAssetFile>(label_pack_file_dialog(), services::read_label_pack_file);
}

} // namespace vr

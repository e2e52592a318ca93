// What a save that died (a crash, a power cut, a kill) left of a project:
// its record, kept in the program's own state, is found from the hidden
// names the project's own places hold, wherever the project is now, and
// ended: the commit is finished when the project file is already the new
// one and put back when it is not, unless later work stands in one of its
// places; the files it staged are removed. Only records this user's program
// wrote are read, only the project's own places are touched, and only files
// the record identifies are moved or removed. This runs in the folder's
// turn, when no save into that folder runs. A record stays until its own
// project is settled: a copy of the folder settles its own files and leaves
// it; it goes once the place where its save ran is reached holding nothing
// of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/outcome.hpp"
#include "storage/project_folder.hpp"
#include "storage/save_state.hpp"

namespace vr::storage {

// Who settles: a save, which writes, or an open, which may go on reading a
// project that is whole though its folder cannot be written to end the
// record now.
enum class SettleFor { Save, Open };

// Ends every record of the project's dead saves. A record that cannot be
// ended wholly now (a folder that cannot be written) is kept for a later
// try; the project is refused with a text that says so unless an open
// finds one version whole. A record whose files are not the ones it names
// is kept, and refuses the project.
Outcome<Unit> settle_dead_saves(const ProjectFolder& root, const SaveState& state, SettleFor use);

// The refusal of a project whose interrupted save cannot be ended.
std::string interrupted_save_text(const std::filesystem::path& projectFile, int err);
std::string interrupted_save_text(const std::filesystem::path& projectFile, std::string_view reason);

// Whether the state may hold a dead save of the project: a record no save
// holds whose start names the project's places (one of another project's
// settles nothing here), one that cannot be read, or one being made when
// its save stopped. Looks share what they look at with every other window.
bool may_hold_dead_saves(const SaveState& state, const ProjectFolder& root);

// Whether the project's folder holds hidden files of a save (not another
// user's) that no record of this user's explains: left by a save cut in a
// copy of the folder, or on another machine, or whose record was lost or
// set aside. Nothing can settle them here; the project may mix two saved
// versions. Without a state (`state` null), every such file is unexplained.
bool holds_unsettled_files(const ProjectFolder& root, const SaveState* state);

// What an open tells the user of such a project, beside the document.
std::string unsettled_files_notice();

} // namespace vr::storage

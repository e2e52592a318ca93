// The files of one save, staged under short hidden names of their own beside
// the places they are to take, in the project folder (the project file) and
// in folders reached through real folders beneath the project's own assets
// folder only, so that nothing the previous version uses is touched until
// the whole save is known to be good, and nothing is written anywhere else.
//
// The save keeps a record in the program's own state (see save_record.hpp)
// that names each staged file as it is made. `commit` then puts them in
// place at one moment: each staged file's data is already on the disk; the
// record names every place and keeps each replaced file under a second
// name; the files are renamed into place, the project file last; the
// folders are flushed; then the kept files and the record go. Whatever
// stops it, the next save or open of the project finishes it or puts the
// previous version back. A staging dropped without a commit removes what it
// wrote, the folders it made and its record. The save holds the folder's
// turn meanwhile, so two saves into it, from this program or another of the
// user's, take turns.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"
#include "storage/commit_steps.hpp"
#include "storage/project_folder.hpp"
#include "storage/project_open.hpp"
#include "storage/record_file.hpp"
#include "storage/save_record.hpp"
#include "storage/save_state.hpp"

namespace vr::storage {

class SaveStaging {
public:
    SaveStaging() = default;
    SaveStaging(const SaveStaging&) = delete;
    SaveStaging& operator=(const SaveStaging&) = delete;
    ~SaveStaging();

    // Makes the project file's folder with its missing parents and begins
    // this save's record.
    Outcome<Unit> begin(const std::filesystem::path& projectFile);
    // Takes the folder's turn and settles what a save of the project that
    // died left. Everything but copies from outside is staged in the turn.
    Outcome<Unit> take_turn();

    // Refuses, before anything is staged, a folder the save would write into
    // that is reached through a link leading outside the project folder.
    Outcome<Unit> check_folder(const std::filesystem::path& folder);
    // The same for a file's folder, and refuses a place that is neither
    // free nor a file (a link at the place is replaced, not followed).
    Outcome<Unit> check_place(const std::filesystem::path& place);
    // Makes the folder with its missing parents beneath the project folder.
    Outcome<Unit> make_folder(const std::filesystem::path& folder);

    // Promises `place` to a file of this save, so that no other file of it
    // takes the same free name, nor one that a volume takes for the same
    // name (case-folded and normalised).
    void claim(const std::filesystem::path& place);
    bool claimed(const std::filesystem::path& place);
    // Whether `place` itself was claimed, as it is written.
    bool claimed_exactly(const std::filesystem::path& place) const;

    // Stages `bytes` for `place`; `label` names the file in the checks.
    Outcome<Unit> write(const std::filesystem::path& place, std::string_view bytes, std::string label);
    // Stages a copy of the regular file `from` in `folder`, for a place in
    // it that is named later (`place_copy`); a copy is made before the
    // folder's turn is taken, so that a slow source keeps no other window
    // waiting. Gives the copy and its size. With `bound`, a source that
    // passes its most bytes is copied no further and refused with its text.
    struct Copy {
        std::size_t staged;
        std::uint64_t bytes;
    };
    struct CopyBound {
        std::uint64_t most;
        std::string refusal;
    };
    Outcome<Copy> copy(const std::filesystem::path& folder, const std::filesystem::path& from,
                       const std::optional<CopyBound>& bound = std::nullopt);
    // Gives a staged copy its place.
    void place_copy(const Copy& copy, const std::filesystem::path& place, std::string label);

    // Where opening's checks read the staged files.
    const StagedReads& reads() const { return reads_; }

    // Puts every staged file in place at one moment, the last staged (the
    // project file) last.
    Outcome<Unit> commit();

private:
    struct Folder {
        UniqueFd fd;
        bool flushable = false;
        bool keepsInodes = true;
        bool declared = false; // named in the record, on the disk
        std::filesystem::path real;
    };
    struct Staged {
        std::size_t folder;
        std::string name; // the place's file name
        std::string temp; // the staged file's name
        std::filesystem::path place;
        FileIdentity id;
    };
    // The folder opened beneath the project folder, once for the whole save
    // (its checks, then its files); with `make`, made when missing, else
    // nothing when missing.
    Outcome<std::optional<std::size_t>> folder_of(const std::filesystem::path& folder, bool make);
    // Creates a staged file for `place`, noted before it exists.
    Outcome<UniqueFd> create_staged(const std::filesystem::path& folder, const std::filesystem::path& place);
    // Closes a staged file written whole (its data on the disk), and notes
    // its size and content; `hash` when the caller knows it already.
    Outcome<Unit> finish_staged(UniqueFd file, int err, std::optional<std::uint64_t> hash);
    // The key a place is claimed under: its folder without links, when the
    // folder stands, and its name.
    std::string claim_key(const std::filesystem::path& place);
    // The folder's place in the record, relative to the project folder.
    std::string recorded(const Folder& folder) const;
    // Puts the previous version back after a failed step of the commit.
    Outcome<Unit> undo(int err);

    ProjectFolder root_;
    SaveState state_;
    RecordWriter record_;    // held locked while the save runs
    bool committed_ = false; // the project file is in place
    std::vector<Folder> folders_;
    std::map<std::string, std::size_t> folderIndex_; // by the folder's normalised path
    std::vector<Staged> staged_;
    std::vector<std::filesystem::path> madeFolders_; // outermost first
    std::vector<PlacedFile> placing_;                // what the commit names, once recorded
    std::set<std::string> claims_;                   // clash keys
    std::set<std::string> exactClaims_;
    StagedReads reads_;
};

// The refusal of a place that is a folder, or neither a file nor free.
std::string place_refusal_text(const std::filesystem::path& place, bool folder);
// The refusal of an asset's source file that cannot be copied, and why.
std::string copy_refusal_text(const std::filesystem::path& source, std::string_view reason);

// Tests stop a save at a step of their choice (a copy from outside, or a
// step of the commit); the program never sets it.
using CommitStepHook = void (*)(std::string_view step);
void set_commit_step_hook(CommitStepHook hook);
// A step reached, handed to the hook (imports name theirs too).
void commit_step(std::string_view step);

} // namespace vr::storage

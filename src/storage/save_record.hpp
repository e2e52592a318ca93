// The record a save keeps in the program's own state while it runs: which
// project it saves, each folder it stages files in (on the disk before any
// file is made there), every file it stages, and, once everything is staged
// and checked, its commit: which staged file takes which place and under
// which name the file it replaces is kept meanwhile. Each file is named
// with its identity (see file_identity.hpp), so that nothing else that comes
// to stand at one of those names is ever moved or removed. Places are
// relative to the project's folder: the record serves wherever the project
// is now.
//
// Every staged and kept file has a hidden name that carries its record's
// random id, ".vrs-{id}-{n}", and the record is named after the same id,
// "save-{id}.record". With it, whatever stopped a save (a crash, a power
// cut, a kill), the next save or open of the project, wherever it is then,
// finds the record from the hidden names its places hold, removes what was
// staged and, when the commit had begun, finishes it (the project file is
// already the new one) or puts the previous files back: the project opens
// whole as one version or the other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"
#include "storage/file_identity.hpp"

namespace vr::storage {

// Folders are relative to the project folder (without links), "/"
// separated, empty for the project folder itself.
struct StagedFile {
    std::string folder;
    std::string temp; // the staged file's name
    FileIdentity id;  // its content once written whole
};

struct CommitEntry {
    std::string folder;
    std::string name;   // the place's file name
    std::string temp;   // the staged file's name beside it
    std::string backup; // the replaced file's name meanwhile; empty when the place was free
    FileIdentity staged, kept;
};

struct SaveRecord {
    std::string id;
    std::string projectName; // the project file's name
    std::string projectPath; // where it was when the save began (for the record's own clean-up only)
    std::vector<std::string> folders; // where files were staged
    std::vector<StagedFile> staged;   // the last line of each file
    // The commit, when it was recorded whole: in the order the files are
    // put in place, the project file last.
    std::optional<std::vector<CommitEntry>> commit;
    // A line of its commit cannot be read: only the files its lines
    // identify can be told to be its own.
    bool commitUnreadable = false;

    // Whether it names no file at all.
    bool empty() const { return folders.empty() && staged.empty() && !commit; }
};

std::string save_record_start(const std::string& id, const std::string& projectName, const std::string& projectPath);
std::string folder_line(const std::string& folder);
std::string staged_file_line(const StagedFile& file);
std::string commit_lines(const std::vector<CommitEntry>& entries);

// The record in `text`, its shape checked: every folder relative and
// without "..", every name a plain file name, every staged and kept name
// one of this record's own. A line cut short (the record was being
// written) ends it; a commit without its last line was not begun, and one
// with a line that cannot be read is left out, as `commitUnreadable` says.
Outcome<SaveRecord> read_save_record(std::string_view text);
inline constexpr std::uint64_t kMaxSaveRecordBytes = std::uint64_t(256) << 20;

// A fresh random id for a record; the `n`th hidden name of that record.
std::string new_record_id();
std::string hidden_file_name(std::string_view id, std::uint64_t n);
// The record id a hidden name carries, when it has that shape.
std::optional<std::string> hidden_file_record(std::string_view name);
// Whether `name` is one of the hidden names saves use, of any shape: no
// file a save stores takes one.
bool is_staged_file_name(std::string_view name);

// A record's name in the state folder, and the id a record's name carries.
std::string save_record_name(std::string_view id);
std::optional<std::string> save_record_id(std::string_view name);

} // namespace vr::storage

// The record a save keeps in the program's own state while it runs: which
// project it saves, every file it stages (noted as each is made), and, once
// everything is staged and checked, its commit: which staged file takes
// which place and under which name the file it replaces is kept meanwhile.
// Each file is named with its identity, so that nothing else that comes to
// stand at one of those names is ever moved or removed.
//
// With it, whatever stopped a save (a crash, a power cut, a kill), the next
// save or open of that project removes what it staged and, when the commit
// had begun, finishes it (the project file is already the new one) or puts
// the previous files back: the project opens whole as one version or the
// other.
//
// Staged and kept files have short hidden names of their own, ".vrs-" and
// twelve hexadecimal digits, that no name a save stores takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"

struct stat;

namespace vr::storage {

// What tells a file apart: its volume and inode, and its size once known.
struct FileIdentity {
    std::uint64_t device = 0, inode = 0;
    std::optional<std::uint64_t> size;
};
FileIdentity identity_of(const struct stat& st, bool withSize);
// Whether the file `st` describes is the one identified: a regular file (or
// a link, which a save keeps as it keeps a file) of that inode (and size, when known). A volume mounted again may number its
// files anew: there, where the device differs, the size alone is compared.
bool is_identified(const struct stat& st, const FileIdentity& id);

// Folders are relative to the project folder (without links), "/"
// separated, empty for the project folder itself.
struct StagedFile {
    std::string folder;
    std::string temp; // the staged file's name
    FileIdentity id;
};

struct CommitEntry {
    std::string folder;
    std::string name;   // the place's file name
    std::string temp;   // the staged file's name beside it
    std::string backup; // the replaced file's name meanwhile; empty when the place was free
    FileIdentity staged, kept;
};

struct SaveRecord {
    std::string project; // the project file's path, its folder without links
    std::vector<StagedFile> staged;
    // The commit, when it was recorded whole: in the order the files are
    // put in place, the project file last.
    std::optional<std::vector<CommitEntry>> commit;
};

std::string save_record_start(const std::string& project);
std::string staged_file_line(const StagedFile& file);
std::string commit_lines(const std::vector<CommitEntry>& entries);

// The record in `text`, its shape checked: every folder relative and
// without "..", every name a plain file name, every staged and kept name one
// of ours. A line cut short (the record was being written) ends it; a commit
// without its last line was not begun.
Outcome<SaveRecord> read_save_record(std::string_view text);
inline constexpr std::uint64_t kMaxSaveRecordBytes = std::uint64_t(256) << 20;

// A fresh name for a staged or kept file, and for a record of a save of
// the project whose path's key (`path_key`) is `projectKey`.
std::string staged_file_name();
std::string save_record_name(std::string_view projectKey);
bool is_staged_file_name(std::string_view name);
// Whether `name` is a record's, of the project of that key.
bool is_save_record_name(std::string_view name, std::string_view projectKey);

} // namespace vr::storage

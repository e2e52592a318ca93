// The record a save leaves beside the project file while it puts its files
// in place: which staged file takes which place and under which name the
// file it replaces is kept meanwhile. With it, whatever stopped the save
// (a crash, a power cut, a kill) the next save or open of a project in that
// folder either finishes the commit, when the project file is already the
// new one, or puts the previous files back: the project opens whole as one
// version or the other.
//
// Staged files, kept files and records have short hidden names of their
// own, ".vrs-" or ".vrc-" and twelve hexadecimal digits, that no name a save
// stores takes, so that what a save which died left can be told apart.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"

namespace vr::storage {

struct CommitEntry {
    std::string folder; // relative to the project folder without links; empty for itself
    std::string name;   // the place's file name
    std::string temp;   // the staged file's name beside it
    std::string backup; // the replaced file's name meanwhile; empty when the place was free
    std::uint64_t device = 0, inode = 0; // the staged file's
};

// The entries in the order they are put in place, the project file last.
struct CommitRecord {
    std::vector<CommitEntry> files;
};

std::string commit_record_text(const CommitRecord& record);
// The record in `text`, its shape checked: every folder relative and
// without "..", every name a plain file name, every staged and kept name one
// of ours. A record holds a project's files only, so a larger text is none.
Outcome<CommitRecord> read_commit_record(std::string_view text);
inline constexpr std::uint64_t kMaxCommitRecordBytes = std::uint64_t(64) << 20;

// A fresh name for a staged or kept file, and for a record.
std::string staged_file_name();
std::string commit_record_name();
bool is_staged_file_name(std::string_view name);
bool is_commit_record_name(std::string_view name);

} // namespace vr::storage

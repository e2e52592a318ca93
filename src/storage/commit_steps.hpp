// Ending a commit that was begun, one way or the other: the previous files
// put back, or the new ones all put in place. Both run on a save's own
// failure and on what a save that died left (its commit record).
#pragma once

#include <vector>

#include "storage/commit_record.hpp"

namespace vr::storage {

// One file of a commit and the folder it stands in (a descriptor held by
// the caller; -1 when the folder is gone, and the file with it).
struct PlacedFile {
    int folder = -1;
    CommitEntry entry;
};

// Puts the previous version back: each kept file returns to its place, a
// place that was free and now holds the staged file is freed again, and the
// staged files go. Anything left undone stays for the next try.
void put_back(const std::vector<PlacedFile>& files);

// Finishes the commit: every staged file still waiting goes to its place,
// and the kept files go.
void finish_commit(const std::vector<PlacedFile>& files);

// Whether the staged file of `file` still waits beside its place.
bool still_staged(const PlacedFile& file);

// Flushes each distinct folder of `files` (errors are the caller's to see
// on the next step: a flush only orders what reached the disk).
void flush_folders(const std::vector<PlacedFile>& files);

} // namespace vr::storage

// Ending a commit that was begun, one way or the other: the previous files
// put back, or the new ones all put in place. Both run on a save's own
// failure and on what a save that died left (its record). Every file is
// moved or removed only when it is the one the record identifies, and
// nothing is ever moved onto a place that holds anything but this save's
// own files: a place that does holds later work.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "storage/save_record.hpp"

namespace vr::storage {

// One file of a commit and the folder it stands in (a descriptor held by
// the caller; -1 when the folder is gone, and the file with it).
struct PlacedFile {
    int folder = -1;
    bool flushable = true;   // the folder can be flushed (it was opened for reading)
    bool keepsInodes = true; // its volume keeps inode numbers (see file_identity.hpp)
    CommitEntry entry;
};

// Which version the places of a commit hold, each whole: the previous one
// (every place holds the file it held before the commit), the new one
// (every place holds its staged file), or neither.
enum class HeldVersion { Previous, New, Mixed };
HeldVersion held_version(const std::vector<PlacedFile>& files);

// Whether any place of the commit holds a file that is neither this save's
// staged file nor the one it replaced: work saved after it.
bool holds_later_work(const std::vector<PlacedFile>& files);

// Whether any file at one of the commit's hidden names is not the file the
// record names: the record cannot be told to be this save's.
bool has_unidentified(const std::vector<PlacedFile>& files);

// Puts the previous version back: each kept file returns to its place
// (where later work stands instead, the work stays and the kept file goes), a
// place that was free and now holds the staged file is freed again, and the
// staged files go, in the commit's order, up to the first step that fails,
// so that the project file's staged file, the last, stays until all else is
// back. The first error when anything was left undone (the record is then
// kept for the next try), else 0.
int put_back(const std::vector<PlacedFile>& files);

// Finishes the commit: every staged file still waiting goes to its place
// (or, where later work stands, is removed), and the kept files go. The first error when anything was left undone,
// else 0.
int finish_commit(const std::vector<PlacedFile>& files);

// Ends a commit whose project file later work has replaced, reverting
// nothing: its staged and kept files go.
int drop_commit(const std::vector<PlacedFile>& files);

// Removes `name` from `folder` when it is the file `id` identifies; true
// when it is gone, or is not that file (and is left as it is).
bool remove_identified(int folder, const std::string& name, const FileIdentity& id, bool keepsInodes);

// Whether the staged file of `file` still waits beside its place.
bool still_staged(const PlacedFile& file);

// Flushes each distinct folder of `files` that can be flushed; the first
// error, or 0.
int flush_folders(const std::vector<PlacedFile>& files);

// Flushes one folder; 0, or the error. A folder that can be written into
// but not read cannot be flushed, and is passed over.
int flush_folder(int folder, bool flushable);

// Flushes the folders holding each of the folders `made`, so that what was
// made is reached from them on the disk; the first error, or 0.
int flush_made_folders(const std::vector<std::filesystem::path>& made);

// Flushes a file's data to the disk; 0, or the error.
int flush_file(int fd);

// Tests see flushes of files and folders, or make them fail; the program
// never sets it.
using FlushHook = int (*)(int fd);
void set_flush_hook(FlushHook hook);

} // namespace vr::storage

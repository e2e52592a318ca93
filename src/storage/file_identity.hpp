// What tells one file apart from every other, for the files a save moves
// and removes: wherever its project is now and on whatever volume it lives.
// A volume that keeps its inode numbers tells a file by its inode; one that
// numbers its files afresh at each mount (FAT, exFAT and their kin), or a
// folder copied back in place, tells it by its size and a hash of its
// content, recorded when the save wrote or kept the file. Never by its size
// alone, and never by a device number, which changes with every mount.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <sys/stat.h>

namespace vr::storage {

struct FileIdentity {
    std::uint64_t inode = 0;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> hash; // of the content (a link's: its target)
};

// A fast hash of bytes, and of all of a file's content read from its start.
std::uint64_t content_hash(std::string_view bytes);
std::optional<std::uint64_t> content_hash_of(int fd);

// The identity of `name` in `folder` as it stands now, links not followed:
// its inode, size and content hash; nothing when it is absent, or neither a
// regular file nor a link.
std::optional<FileIdentity> identity_at(int folder, const char* name);

// Whether the volume of `folder` keeps its files' inode numbers from one
// mount to the next.
bool volume_keeps_inodes(int folder);

// Whether a file of that metadata is another user's, on a volume that keeps
// inode numbers (those that make them up make up their files' owners too).
// A file that another user owns is never one a save of this user wrote.
bool is_another_users(const struct stat& st, bool keepsInodes);
// The metadata of `name` in `folder`, links not followed; nothing when it
// is absent or another user's.
std::optional<struct stat> own_file_at(int folder, const char* name, bool keepsInodes);

// Whether `name` in `folder` is the file `id` identifies: a regular file (or
// a link, which a save replaces rather than follows) of this user's, of that
// size and, where the content was recorded, of that content, whatever its
// inode (an edit in place, or a file given a freed inode, is another
// file). A file whose content was not recorded is told by its inode alone,
// where the volume keeps inodes.
bool is_identified(int folder, const char* name, const FileIdentity& id, bool keepsInodes);

// Whether two looks at one open file saw the same version of it: the same
// file, size and time of last writing.
bool same_version(const struct stat& a, const struct stat& b);

// Whether files on the volume of `folder` can be given a second name.
bool volume_has_hard_links(int folder);

// Tests take every volume for a FAT stick: inodes numbered afresh at each
// mount, and no second names; the program never sets it.
void set_volumes_like_fat(bool likeFat);

} // namespace vr::storage

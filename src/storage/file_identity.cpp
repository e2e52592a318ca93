/*
 * Records and checks the identities of files that a save moves and removes. identity_at takes an
 * entry's inode, size and an XXH3 hash of its content, or of its target text for a link.
 * is_identified later compares a current entry against such a record, trusting the hash where
 * there is one and the inode only on volumes that volume_keeps_inodes accepts. A file-scope flag
 * set by set_volumes_like_fat makes every volume count as one without stable inodes or hard links.
 * Every call names its entry relative to an open folder descriptor and never follows links.
 */
#include "storage/file_identity.hpp"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <xxhash.h>

namespace vr::storage {

namespace {

// Read by volume_keeps_inodes and volume_has_hard_links; false until set_volumes_like_fat changes
// it.
bool g_likeFat = false;

// Volumes whose inode numbers are made up at mount time, or by a server
// that may not keep them.
constexpr unsigned long kExfatMagic = 0x2011BAB0UL;
constexpr unsigned long kFuseMagic = 0x65735546UL;
constexpr unsigned long kCifsMagic = 0xFF534D42UL;
constexpr unsigned long kSmb2Magic = 0xFE534D42UL;

// The buffer is one byte longer than the recorded size, so a target that grew since the stat reads
// more than `size` bytes and is refused, as one that shrank is. For example, size 5 gives a 6-byte
// buffer, and a read of 6 does not match.
std::optional<std::uint64_t> link_hash(int folder, const char* name, std::uint64_t size) {
    std::string target(std::size_t(size) + 1, '\0');
    const ssize_t got = ::readlinkat(folder, name, target.data(), target.size());
    if (got < 0 || std::uint64_t(got) != size) return std::nullopt;
    target.resize(std::size_t(got));
    return content_hash(target);
}

} // namespace

std::uint64_t content_hash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::optional<std::uint64_t> content_hash_of(int fd) {
    XXH3_state_t* state = XXH3_createState();
    if (!state) return std::nullopt;
    XXH3_64bits_reset(state);
    // Thread-local, so concurrent hashes do not share it and the 128 KiB stays off the stack.
    static thread_local char buf[1 << 17];
    std::optional<std::uint64_t> out;
    // pread from offset 0 neither depends on nor moves the descriptor's position. Only end of file
    // yields a digest, and any read error yields nothing; an empty file digests at once.
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buf, sizeof buf, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        if (got == 0) {
            out = XXH3_64bits_digest(state);
            break;
        }
        XXH3_64bits_update(state, buf, std::size_t(got));
        at += got;
    }
    XXH3_freeState(state);
    return out;
}

std::optional<FileIdentity> identity_at(int folder, const char* name) {
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    FileIdentity id{std::uint64_t(st.st_ino), std::uint64_t(st.st_size), std::nullopt};
    if (S_ISLNK(st.st_mode)) {
        id.hash = link_hash(folder, name, std::uint64_t(st.st_size));
    } else if (S_ISREG(st.st_mode)) {
        // O_NOFOLLOW refuses a link swapped in after the fstatat, and O_NONBLOCK keeps a FIFO
        // swapped in from holding the open.
        const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        id.hash = content_hash_of(fd);
        ::close(fd);
    } else {
        return std::nullopt;
    }
    // An identity is only given with its hash, so a failed read never records one without content.
    if (!id.hash) return std::nullopt;
    return id;
}

bool volume_keeps_inodes(int folder) {
    if (g_likeFat) return false;
    struct statfs fs;
    // A volume that cannot be asked counts as one that renumbers, so callers fall back on content.
    if (::fstatfs(folder, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case MSDOS_SUPER_MAGIC:
    case kExfatMagic:
    case kFuseMagic:
    case kCifsMagic:
    case kSmb2Magic: return false;
    default: return true;
    }
}

bool is_another_users(const struct stat& st, bool keepsInodes) { return keepsInodes && st.st_uid != ::geteuid(); }

std::optional<struct stat> own_file_at(int folder, const char* name, bool keepsInodes) {
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || is_another_users(st, keepsInodes)) return std::nullopt;
    return st;
}

bool is_identified(int folder, const char* name, const FileIdentity& id, bool keepsInodes) {
    struct stat st;
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) return false;
    if (is_another_users(st, keepsInodes)) return false;
    // A size mismatch rules the file out before any content is read.
    if (id.size && std::uint64_t(st.st_size) != *id.size) return false;
    // The content, where it was recorded, decides.
    if (!id.hash) return keepsInodes && std::uint64_t(st.st_ino) == id.inode;
    // A hash recorded without a size is never matched.
    if (!id.size) return false;
    if (S_ISLNK(st.st_mode)) return link_hash(folder, name, std::uint64_t(st.st_size)) == id.hash;
    const int fd = ::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened;
    // The opened descriptor must be the inode fstatat saw, so a file replaced between the two
    // calls is not hashed in its place.
    const bool same = ::fstat(fd, &opened) == 0 && opened.st_ino == st.st_ino && content_hash_of(fd) == id.hash;
    ::close(fd);
    return same;
}

bool same_version(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// The folder is not looked at; only the test switch decides.
bool volume_has_hard_links(int) { return !g_likeFat; }

void set_volumes_like_fat(bool likeFat) { g_likeFat = likeFat; }

} // namespace vr::storage

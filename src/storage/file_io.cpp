/*
 * Storage I/O. Every read goes through open_regular, which checks an entry before and after
 * opening so that only regular files within a size limit are read; read_file_bytes,
 * read_range_into and read_utf8_file then pull the bytes. Writes go to a randomly named temporary
 * beside the target (write_temporary_beside) that write_file_atomically renames over it. Failures
 * leave as texts from errno_to_string. The lower half treats paths lexically: split_normal breaks
 * a path into components that normalize_lexically, relative_inside and lies_inside compare without
 * touching the disk.
 */
#include "storage/file_io.hpp"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <random>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "storage/error_text.hpp"

namespace fs = std::filesystem;

namespace vr::storage {

// write may put fewer bytes than asked, so each short write trims the view and loops. EINTR
// retries, and any other error returns its errno at once with the earlier part already written.
// Empty bytes write nothing but are still synced with `flush`.
int write_whole(int fd, std::string_view bytes, bool flush) {
    while (!bytes.empty()) {
        ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(std::size_t(put));
    }
    if (flush && ::fsync(fd) != 0) return errno;
    return 0;
}

// Tries copy_file_range first, in chunks of up to 1 GiB, which copies without passing the data
// through this process. Errors that mean the call cannot serve this pair of files switch to read
// and write through a 64 KiB stack buffer for the rest of the copy. Both paths use the
// descriptors' own offsets, so the fallback continues where the kernel copy stopped.
int copy_whole(int from, int to, bool flush, std::uint64_t most) {
    bool ranges = true;
    char buf[1 << 16];
    std::uint64_t copied = 0;
    for (;;) {
        // One byte past `most` tells that the file passed it.
        const std::uint64_t left = most == kAnySize ? kAnySize : most + 1 - copied;
        ssize_t got;
        if (ranges) {
            got = ::copy_file_range(from, nullptr, to, nullptr, std::size_t(std::min<std::uint64_t>(left, 1 << 30)), 0);
            if (got < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                ranges = false;
                continue;
            }
        } else {
            got = ::read(from, buf, std::size_t(std::min<std::uint64_t>(left, sizeof buf)));
            if (got > 0)
                if (int err = write_whole(to, std::string_view(buf, std::size_t(got)), false)) return err;
        }
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Zero bytes means the source is at its end.
        if (got == 0) break;
        copied += std::uint64_t(got);
        if (copied > most) return kCopyPassedMost;
    }
    if (flush && ::fsync(to) != 0) return errno;
    return 0;
}

// Twelve digits of sixteen values each give 48 random bits, drawn afresh from random_device on
// every call.
std::string random_file_suffix() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> hex(0, 15);
    std::string s;
    for (int k = 0; k < 12; ++k) s.push_back("0123456789abcdef"[hex(device)]);
    return s;
}

std::string file_too_large_text(std::uint64_t maxBytes) {
    // The shift shows the limit in whole MiB, rounded down; the default 512 << 20 reads "512 MB".
    return "The file is larger than " + std::to_string(maxBytes >> 20) + " MB, the most that is read whole";
}

std::optional<std::string> unread_file_refusal(const struct stat& seen, std::uint64_t maxBytes) {
    // Checked in order: a folder gets the EISDIR text, any other non-regular entry its own text,
    // and only a regular file is then measured against the limit.
    if (S_ISDIR(seen.st_mode)) return errno_to_string(EISDIR);
    if (!S_ISREG(seen.st_mode)) return "Not a regular file: a device, a pipe or a socket is not read";
    if (std::uint64_t(seen.st_size) > maxBytes) return file_too_large_text(maxBytes);
    return std::nullopt;
}

namespace {

// Opens the regular file that `look` fills `st` in for and `open` opens
// (with the flags it is given), of at most `maxBytes` bytes.
template <class Look, class Open>
Outcome<UniqueFd> open_regular(Look look, Open open, std::uint64_t maxBytes, struct stat& st) {
    // Looked at before opening: opening a device may already act on it.
    if (look() != 0) return fail(errno_to_string(errno));
    // First check, on the metadata looked at before any open.
    if (auto refused = unread_file_refusal(st, maxBytes)) return fail(*refused);
    // Non-blocking, so that a pipe swapped in meanwhile cannot hold the open.
    UniqueFd file(open(O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file) return fail(errno_to_string(errno));
    // Re-checks what was actually opened, since the entry may have been replaced between the look
    // and the open. `st` ends up describing the open file, whose size callers then use.
    if (::fstat(file.get(), &st) != 0) return fail(errno_to_string(errno));
    if (auto refused = unread_file_refusal(st, maxBytes)) return fail(*refused);
    return file;
}

} // namespace

Outcome<UniqueFd> open_regular_file(const fs::path& path, std::uint64_t maxBytes, struct stat& st) {
    // stat and open both follow links here.
    return open_regular([&] { return ::stat(path.c_str(), &st); }, [&](int flags) { return ::open(path.c_str(), flags); },
                        maxBytes, st);
}

Outcome<UniqueFd> open_regular_file_at(int folder, const std::string& name, std::uint64_t maxBytes, struct stat& st) {
    // AT_SYMLINK_NOFOLLOW on the look and O_NOFOLLOW on the open, so a link is refused at both
    // steps.
    return open_regular([&] { return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW); },
                        [&](int flags) { return ::openat(folder, name.c_str(), flags | O_NOFOLLOW); }, maxBytes, st);
}

Outcome<std::string> read_file_bytes(const fs::path& path, std::uint64_t maxBytes) {
    struct stat st {};
    auto opened = open_regular_file(path, maxBytes, st);
    if (!opened) return fail(opened.error());
    const UniqueFd& file = opened.value();
    std::string out;
    // The reserve only uses the size seen; the loop still reads to the real end of file.
    out.reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(file.get(), buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            return fail(errno_to_string(errno));
        }
        if (got == 0) break;
        // Tested before appending, so `out` never holds more than maxBytes.
        if (out.size() + std::size_t(got) > maxBytes) return fail(file_too_large_text(maxBytes)); // grew meanwhile
        out.append(buf, std::size_t(got));
    }
    return out;
}

std::optional<std::string> read_range_into(int fd, std::uint64_t first, std::uint64_t length, std::string& out) {
    // Resized first so that pread fills `out` in place; a length of zero returns at once with
    // `out` empty. pread leaves the descriptor's offset where it was.
    out.resize(std::size_t(length));
    std::size_t done = 0;
    while (done < out.size()) {
        ssize_t got = ::pread(fd, out.data() + done, out.size() - done, off_t(first + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno_to_string(errno);
        }
        if (got == 0) return "The file ends before the range read from it"; // shrank meanwhile
        done += std::size_t(got);
    }
    return std::nullopt;
}

Outcome<std::string> read_file_range(const fs::path& path, std::uint64_t first, std::uint64_t length) {
    struct stat st {};
    // No size limit, because only the range is read.
    auto opened = open_regular_file(path, kAnySize, st);
    if (!opened) return fail(opened.error());
    std::string out;
    if (auto failed = read_range_into(opened.value().get(), first, length, out)) return fail(*failed);
    return out;
}

Outcome<std::string> read_utf8_file(const fs::path& path, std::uint64_t maxBytes) {
    auto bytes = read_file_bytes(path, maxBytes);
    if (!bytes) return bytes;
    if (!is_valid_utf8(bytes.value())) return fail(kNotUtf8Text);
    return bytes;
}

namespace {

// "{path}.tmp-{random}".
fs::path temporary_beside(const fs::path& path) {
    // The suffix is appended to the full name ("a.json" becomes "a.json.tmp-" plus twelve digits).
    // The temporary is thus in the same folder, and the later rename stays on one volume.
    fs::path temp = path;
    temp += ".tmp-" + random_file_suffix();
    return temp;
}

} // namespace

// rename replaces the target in one step. errno is saved before the unlink, which could overwrite
// it.
Outcome<Unit> write_file_atomically(const fs::path& path, std::string_view bytes, bool durable) {
    auto temp = write_temporary_beside(path, bytes, durable);
    if (!temp) return fail(temp.error());
    if (::rename(temp.value().c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(temp.value().c_str());
        return fail(errno_to_string(err));
    }
    return Unit{};
}

Outcome<fs::path> write_temporary_beside(const fs::path& path, std::string_view bytes, bool durable) {
    const fs::path temp = temporary_beside(path);
    // O_EXCL never reuses an existing file of that name or writes through a link there; 0666 is
    // further narrowed by the umask.
    UniqueFd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file) return fail(errno_to_string(errno));
    auto failWith = [&](int err) {
        file.reset();
        ::unlink(temp.c_str());
        return fail(errno_to_string(err));
    };
    struct stat old;
    // Copies the permission bits of an existing regular file; when there is none, the new file
    // keeps the umask default.
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(file.get(), old.st_mode & 07777);
    if (int err = write_whole(file.get(), bytes, durable)) return failWith(err);
    // close can report a write error, so it is checked. release takes the descriptor out of the
    // UniqueFd so that it is not closed a second time.
    if (::close(file.release()) != 0) return failWith(errno);
    return temp;
}

void keep_permissions(int folder, const std::string& place, const std::string& temp) {
    struct stat old;
    // An empty `place` means there is nothing being replaced. The link is not followed, so a
    // link's target lends no permissions.
    if (!place.empty() && ::fstatat(folder, place.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmodat(folder, temp.c_str(), old.st_mode & 07777, 0);
}

std::vector<std::string> names_in_folder(int folder, const std::function<bool(std::string_view)>& keep) {
    std::vector<std::string> out;
    // Opens a fresh descriptor of "." because closedir closes the descriptor fdopendir took, and
    // the caller's `folder` must stay open. "." and ".." also reach `keep`.
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return out;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return out;
    }
    while (const dirent* entry = ::readdir(dir))
        if (keep(std::string_view(entry->d_name))) out.emplace_back(entry->d_name);
    ::closedir(dir);
    return out;
}

Outcome<Unit> make_missing_folders(const fs::path& folder, unsigned mode, std::vector<fs::path>& made) {
    std::vector<fs::path> missing;
    // Walks upward, collecting each path that stat cannot find, and stops at the first existing
    // ancestor or the root. For /a/b/c with only /a present, it collects /a/b/c and then /a/b.
    for (fs::path f = folder; !f.empty(); f = f.parent_path()) {
        struct stat st;
        if (::stat(f.c_str(), &st) == 0) break;
        missing.push_back(f);
        if (f == f.parent_path()) break;
    }
    // Made outermost first. Each path is noted before its mkdir and dropped again if that fails,
    // so `made` lists only folders this call created. EEXIST counts as success, since another
    // process may have made the folder meanwhile.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        made.push_back(*it);
        if (::mkdir(it->c_str(), mode) != 0) {
            const int err = errno;
            made.pop_back();
            if (err != EEXIST) return fail(errno_to_string(err));
        }
    }
    return Unit{};
}

Outcome<Unit> create_folders(const fs::path& folder) {
    std::error_code ec;
    // The error_code overload reports failure in `ec` instead of throwing.
    fs::create_directories(folder, ec);
    if (ec) return fail(error_to_string(ec));
    return Unit{};
}

namespace {
struct Parts {
    bool absolute = false;
    std::vector<std::string> names;
};

// Splits on '/' and skips empty and "." components. A ".." removes the previous name unless that
// name is itself "..", so "a/../../b" gives [.., b]; at the root a ".." is dropped. The loop runs
// until i passes the end so that the last component is taken, and an empty path gives no names.
Parts split_normal(const fs::path& path) {
    Parts parts;
    const std::string& s = path.native();
    parts.absolute = !s.empty() && s[0] == '/';
    std::size_t i = 0;
    while (i <= s.size()) {
        std::size_t slash = s.find('/', i);
        if (slash == std::string::npos) slash = s.size();
        std::string name = s.substr(i, slash - i);
        i = slash + 1;
        if (name.empty() || name == ".") continue;
        if (name == ".." && !parts.names.empty() && parts.names.back() != "..") {
            parts.names.pop_back();
            continue;
        }
        if (name == ".." && parts.absolute) continue; // "/.." is "/"
        parts.names.push_back(std::move(name));
    }
    return parts;
}
} // namespace

fs::path normalize_lexically(const fs::path& path) {
    Parts parts = split_normal(path);
    // A relative path with no names becomes empty; an absolute one becomes "/".
    std::string out = parts.absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.names.size(); ++k) {
        if (k) out += "/";
        out += parts.names[k];
    }
    return fs::path(out);
}

std::optional<std::string> relative_inside(const fs::path& path, const fs::path& folder) {
    Parts child = split_normal(path), parent = split_normal(folder);
    // Both paths must be absolute or both relative, and the folder must have no more components
    // than the path.
    if (child.absolute != parent.absolute || parent.names.size() > child.names.size()) return std::nullopt;
    // A relative folder that climbs out ("..") cannot be shown to hold anything.
    for (std::size_t k = 0; k < parent.names.size(); ++k)
        if (child.names[k] != parent.names[k]) return std::nullopt;
    // For example, folder "." has no names, and path "../x" has ".." as the next component, so it
    // is refused.
    if (!parent.absolute && child.names.size() > parent.names.size() && child.names[parent.names.size()] == "..")
        return std::nullopt;
    std::string out;
    for (std::size_t k = parent.names.size(); k < child.names.size(); ++k) {
        if (!out.empty()) out += "/";
        out += child.names[k];
    }
    // A path equal to the folder gives an empty text, which still counts as inside.
    return out;
}

bool lies_inside(const fs::path& path, const fs::path& folder) { return relative_inside(path, folder).has_value(); }

fs::path resolve_against(const fs::path& base, const std::string& path) {
    // An absolute stored path wins over `base`.
    if (!path.empty() && path[0] == '/') return fs::path(path);
    return base / path;
}

} // namespace vr::storage

/*
 * Copies one regular-file member of a zip archive to a target file while checking every member's
 * name and type. Each header is read in order: an unsafe name, a link or a special file fails the
 * whole call at once, other members are skipped, and the named member is streamed to `target`
 * under the byte limit. Reading goes on after the member is written, so a duplicate or an unsafe
 * member later in the archive still fails the call. Failures are reported through `failure`, which
 * adds the label-pack prefix, or with the system's error text alone.
 */
#include "services/archive_member.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "storage/error_text.hpp"

namespace vr::services {

namespace {

// Prefix put before every error text that `failure` builds.
constexpr const char* kPrefix = "Failed to extract label pack: ";

// Lets a unique_ptr free the reader on each return path.
struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Closes the descriptor at scope exit unless `fd` has been set back to -1 first.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Error failure(const std::string& reason) { return fail(kPrefix + reason); }

// Library texts may not be UTF-8, so they are converted lossily; without a text a fixed one is
// used.
std::string library_text(archive* a) {
    const char* text = archive_error_string(a);
    return text ? storage::utf8_lossy(text) : std::string("the archive cannot be read");
}

// Absolute paths (also Windows drive and UNC forms) and ".." components,
// with "/" and "\" both taken as separators.
bool unsafe_name(std::string_view name) {
    // A leading separator, or a colon as the second character, is refused: "C:x" and "a:" both
    // fail here.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    // Walks every component between separators, including an empty last one after a trailing
    // separator: "a/../b" yields "a", "..", "b" and is refused.
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// Repeats short writes until all bytes are out and retries on EINTR; any other error returns false
// with errno still set.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= std::size_t(put);
    }
    return true;
}

} // namespace

Outcome<Unit> extract_archive_member(const std::filesystem::path& archivePath, const std::string& member,
                                     const std::filesystem::path& target, std::uint64_t maxBytes) {
    // The reader is freed on every return by ArchiveDeleter.
    std::unique_ptr<archive, ArchiveDeleter> reader(archive_read_new());
    if (!reader) return failure("the archive reader cannot be created");
    archive* a = reader.get();
    // Only the zip format is enabled, so any other file fails to open.
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, archivePath.c_str(), 65536) != ARCHIVE_OK) return failure(library_text(a));

    bool found = false;
    for (;;) {
        archive_entry* entry = nullptr;
        int rc = archive_read_next_header(a, &entry);
        if (rc == ARCHIVE_EOF) break;
        // Warnings are let through; only failed or fatal results stop the read.
        if (rc < ARCHIVE_WARN) return failure(library_text(a));
        const char* raw = archive_entry_pathname_utf8(entry);
        // Falls back to the raw pathname; with neither, the name stays empty, and unsafe_name
        // refuses it.
        if (!raw) raw = archive_entry_pathname(entry);
        const std::string name = raw ? storage::utf8_lossy(raw) : std::string();
        const auto type = archive_entry_filetype(entry);
        const bool link = archive_entry_hardlink(entry) || archive_entry_symlink(entry) || type == AE_IFLNK;
        if (unsafe_name(name) || link || (type != AE_IFREG && type != AE_IFDIR))
            return failure("the archive holds an unsafe member: " + (name.empty() ? std::string("(no name)") : name));
        // Directories and other regular files are skipped without being written.
        if (type != AE_IFREG || name != member) {
            if (archive_read_data_skip(a) < ARCHIVE_WARN) return failure(library_text(a));
            continue;
        }
        // A second copy fails the call even though the first has already been written.
        if (found) return failure("the archive holds " + member + " twice");
        found = true;

        // O_NOFOLLOW makes the open fail when a link stands at `target`.
        Fd out{::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644)};
        if (out.fd < 0) return fail(storage::errno_to_string(errno));
        std::uint64_t written = 0;
        char buffer[65536];
        for (;;) {
            la_ssize_t got = archive_read_data(a, buffer, sizeof buffer);
            if (got == 0) break;
            if (got < 0) return failure(library_text(a));
            written += std::uint64_t(got);
            // The limit is checked before the chunk is written: with a limit of 100000 and chunks
            // of 65536, the second chunk makes 131072 and fails, leaving 65536 bytes in `target`.
            if (written > maxBytes) return failure(member + " is larger than " + std::to_string(maxBytes) + " bytes");
            if (!write_all(out.fd, buffer, std::size_t(got))) return fail(storage::errno_to_string(errno));
        }
        // Flushed to disk before close, so a caller that publishes the file gets all of it.
        if (::fsync(out.fd) != 0) return fail(storage::errno_to_string(errno));
        int fd = out.fd;
        // Cleared so the destructor does not close the descriptor a second time; the close result
        // is checked here instead.
        out.fd = -1;
        if (::close(fd) != 0) return fail(storage::errno_to_string(errno));
    }
    // Reached only after the whole archive is read without error.
    if (!found) return failure("the archive has no member " + member);
    return Unit{};
}

} // namespace vr::services

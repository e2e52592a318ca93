#include "services/download_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::services {

namespace {

constexpr std::string_view kDownloadPrefix = ".download-";

// ".download-" and twelve hexadecimal digits: the names this program gives
// its downloads in progress (six letters or digits in earlier versions).
bool is_download_name(std::string_view name) {
    if (!name.starts_with(kDownloadPrefix)) return false;
    std::string_view rest = name.substr(kDownloadPrefix.size());
    if (rest.size() != 12 && rest.size() != 6) return false;
    for (char c : rest)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

} // namespace

void remove_stale_downloads(const fs::path& folder, std::chrono::seconds idle) {
    std::error_code ec;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto name = it->path().filename().native();
        if (!is_download_name(name)) continue;
        std::error_code entryError;
        // Only plain files, never what a link points to.
        if (!it->is_regular_file(entryError) || it->is_symlink(entryError)) continue;
        auto written = fs::last_write_time(it->path(), entryError);
        if (entryError || now - written < idle) continue; // possibly another download still running
        fs::remove(it->path(), entryError);
    }
}

Outcome<TemporaryDownload> TemporaryDownload::create(const fs::path& folder) {
    remove_stale_downloads(folder);
    // Created like any file the user's programs write (0666 less the umask),
    // so the kept file is readable as the user's settings say.
    for (int attempt = 0;; ++attempt) {
        fs::path path = folder / (std::string(kDownloadPrefix) + storage::random_file_suffix());
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST && attempt < 8) continue;
            return fail(storage::errno_to_string(errno));
        }
        std::FILE* file = ::fdopen(fd, "wb");
        if (!file) {
            int err = errno;
            ::close(fd);
            ::unlink(path.c_str());
            return fail(storage::errno_to_string(err));
        }
        return TemporaryDownload(std::move(path), file);
    }
}

TemporaryDownload::TemporaryDownload(TemporaryDownload&& other) noexcept
    : path_(std::move(other.path_)), file_(other.file_), kept_(other.kept_) {
    other.file_ = nullptr;
    other.kept_ = true;
}

TemporaryDownload::~TemporaryDownload() {
    if (file_) std::fclose(file_);
    if (!kept_ && !path_.empty()) ::unlink(path_.c_str());
}

HttpReply TemporaryDownload::fetch(const HttpClient& client, const HttpRequest& request) {
    HttpReply reply = client.send(request, file_);
    int closed = std::fclose(file_);
    int err = errno;
    file_ = nullptr;
    if (reply.ok() && closed != 0) {
        reply.failure = HttpFailure::sink;
        reply.error = storage::errno_to_string(err);
    }
    return reply;
}

Outcome<Unit> TemporaryDownload::move_to(const fs::path& target) {
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        collided_ = errno == EEXIST;
        return fail(storage::errno_to_string(errno));
    }
    kept_ = true;
    return Unit{};
}

Outcome<fs::path> keep_download_as(TemporaryDownload& download, const fs::path& folder, const std::string& stem,
                                   const std::string& ext) {
    for (int attempt = 0;; ++attempt) {
        auto target = storage::allocate_unique_file_name(folder, stem, ext);
        if (!target) return fail(target.error());
        auto moved = download.move_to(target.value());
        if (moved) return target.value();
        if (!download.collided() || attempt >= 8) return fail(moved.error());
    }
}

} // namespace vr::services

#include "services/download_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "storage/error_text.hpp"
#include "storage/file_names.hpp"

namespace fs = std::filesystem;

namespace vr::services {

Outcome<TemporaryDownload> TemporaryDownload::create(const fs::path& folder) {
    std::string pattern = (folder / ".download-XXXXXX").string();
    int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return fail(storage::errno_to_string(errno));
    std::FILE* file = ::fdopen(fd, "wb");
    if (!file) {
        int err = errno;
        ::close(fd);
        ::unlink(pattern.c_str());
        return fail(storage::errno_to_string(err));
    }
    return TemporaryDownload(fs::path(pattern), file);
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

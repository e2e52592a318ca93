#include "services/download_file.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <string_view>

#include "storage/error_text.hpp"
#include "storage/file_io.hpp"

namespace vr::services {

namespace {

constexpr std::string_view kDownloadPrefix = ".download-";

// ".download-" and twelve hexadecimal digits: the names this program gave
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

void remove_stale_downloads(int folder, std::chrono::seconds idle) {
    // A folder opened for writing into only cannot be listed: nothing to do.
    const std::time_t now = std::time(nullptr);
    for (const auto& name : storage::names_in_folder(folder, is_download_name)) {
        struct stat st;
        if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime < idle.count()) continue; // possibly another download still running
        ::unlinkat(folder, name.c_str(), 0);
    }
}

HttpReply fetch_into_file(const HttpClient& client, const HttpRequest& request, int fd) {
    HttpReply reply;
    std::FILE* file = nullptr;
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own >= 0) file = ::fdopen(own, "wb");
    if (!file) {
        const int err = errno;
        if (own >= 0) ::close(own);
        reply.failure = HttpFailure::sink;
        reply.error = storage::errno_to_string(err);
        return reply;
    }
    reply = client.send(request, file);
    const int closed = std::fclose(file);
    const int err = errno;
    if (reply.ok() && closed != 0) {
        reply.failure = HttpFailure::sink;
        reply.error = storage::errno_to_string(err);
    }
    return reply;
}

} // namespace vr::services

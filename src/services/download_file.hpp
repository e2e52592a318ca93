// Streaming a download into a folder: the body goes into a hidden temporary
// file there, which the caller either renames to its final name or which is
// removed, so that a failed or cut download never leaves a partial file. What
// a killed program left behind is removed when the next download starts in
// that folder.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "services/http_client.hpp"

namespace vr::services {

// Removes the temporary files of this program's downloads in `folder` that
// have not been written to for `idle` (far longer than any stall limit, so a
// download still running elsewhere keeps its file).
void remove_stale_downloads(const std::filesystem::path& folder,
                            std::chrono::seconds idle = std::chrono::minutes(30));

class TemporaryDownload {
public:
    // Removes stale downloads of the folder (which must exist), then creates
    // the temporary file there.
    static Outcome<TemporaryDownload> create(const std::filesystem::path& folder);
    TemporaryDownload(TemporaryDownload&& other) noexcept;
    TemporaryDownload& operator=(TemporaryDownload&&) = delete;
    ~TemporaryDownload(); // removes the file unless it was moved into place

    // Sends the request with the body going into the file; the file is
    // flushed and closed afterwards (a failure there becomes a sink failure).
    HttpReply fetch(const HttpClient& client, const HttpRequest& request);

    // Moves the file to `target`, never replacing an existing file; fails with
    // the system's text (EEXIST included, so the caller may pick another name).
    Outcome<Unit> move_to(const std::filesystem::path& target);

    const std::filesystem::path& path() const { return path_; }
    // The last move failed because the target name was taken.
    bool collided() const { return collided_; }

private:
    TemporaryDownload(std::filesystem::path path, std::FILE* file) : path_(std::move(path)), file_(file) {}
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    bool kept_ = false;
    bool collided_ = false;
};

// Allocates a free "{stem}.{ext}" (or "{stem}-{n}.{ext}") in the folder and
// moves the download there; retries when another writer took the name first.
Outcome<std::filesystem::path> keep_download_as(TemporaryDownload& download, const std::filesystem::path& folder,
                                                const std::string& stem, const std::string& ext);

} // namespace vr::services

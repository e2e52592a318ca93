/*
 * Keeps the export state that separate commands share, in file-local globals, each guarded by its
 * own mutex. That state is the cancel flag, the published stream process, the issued paths and the
 * stamp counter. The two slots are function-local statics, built on first use. begin_frame_export
 * issues paths and stamps, discard checks requests against the issued paths, and a cancel kills
 * the published process without taking the pipe slot's lock.
 */
#include "export/export_session.hpp"

#include <system_error>

namespace fs = std::filesystem;

namespace vr::exporting {

namespace {
std::atomic<bool> g_cancel{false};

std::mutex g_publishedLock;
std::shared_ptr<platform::Child> g_published;

std::mutex g_issuedLock;
std::optional<IssuedPaths> g_issued;

std::mutex g_stampLock;
std::uint64_t g_lastSecs = 0;
unsigned g_serial = 0;
} // namespace

void raise_cancel() { g_cancel.exchange(true); }
void clear_cancel() { g_cancel.exchange(false); }
bool cancel_requested() { return g_cancel.load(); }

PipeSlot& pipe_slot() {
    static PipeSlot slot;
    return slot;
}

ProcessSlot& process_slot() {
    static ProcessSlot slot;
    return slot;
}

void publish_stream_process(std::shared_ptr<platform::Child> process) {
    std::lock_guard<std::mutex> g(g_publishedLock);
    g_published = std::move(process);
}

void unpublish_stream_process(const std::shared_ptr<platform::Child>& process) {
    std::lock_guard<std::mutex> g(g_publishedLock);
    // Clears only when the slot still holds this process, so an older stream ending cannot drop a
    // newer one.
    if (g_published == process) g_published.reset();
}

// Copies under the lock and kills outside it, so a slow kill never blocks publishing; the copy
// keeps the child alive even if it is unpublished meanwhile.
void kill_published_stream_process() {
    std::shared_ptr<platform::Child> process;
    {
        std::lock_guard<std::mutex> g(g_publishedLock);
        process = g_published;
    }
    if (process) process->kill();
}

// If absolute() fails, the path is used as given. "/a/b/" normalises with an empty file name, so
// its parent "/a/b" is taken, while "/" stays as it is.
fs::path normalised(const fs::path& path) {
    std::error_code ec;
    fs::path abs = fs::absolute(path, ec);
    if (ec) abs = path;
    fs::path norm = abs.lexically_normal();
    if (!norm.has_filename() && norm.has_parent_path() && norm != norm.root_path()) norm = norm.parent_path();
    return norm;
}

void issue_paths(IssuedPaths paths) {
    std::lock_guard<std::mutex> g(g_issuedLock);
    g_issued = IssuedPaths{normalised(paths.framesDir), normalised(paths.outputPath)};
}

void forget_issued_paths() {
    std::lock_guard<std::mutex> g(g_issuedLock);
    g_issued.reset();
}

bool is_issued_frames_dir(const std::string& path) {
    std::lock_guard<std::mutex> g(g_issuedLock);
    // The match is lexical only: a symlink or another spelling of the same folder does not match,
    // and an empty path never does.
    return g_issued && !path.empty() && normalised(path) == g_issued->framesDir;
}

bool is_issued_output_path(const std::string& path) {
    std::lock_guard<std::mutex> g(g_issuedLock);
    return g_issued && !path.empty() && normalised(path) == g_issued->outputPath;
}

// Example: three calls in second S give "S", "S-2" and "S-3"; a new second resets the serial to 1.
std::string allocate_stamp(std::uint64_t secs) {
    std::lock_guard<std::mutex> g(g_stampLock);
    if (secs == g_lastSecs) {
        ++g_serial;
    } else {
        g_lastSecs = secs;
        g_serial = 1;
    }
    std::string stamp = std::to_string(secs);
    if (g_serial > 1) stamp += "-" + std::to_string(g_serial);
    return stamp;
}

} // namespace vr::exporting

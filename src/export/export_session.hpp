// The process-wide export state: the cancel flag, the streaming session slot,
// the slot of a frames-folder encode, and the paths the current export was
// issued. Each slot has its own lock; no operation holds two at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/process.hpp"

namespace vr::exporting {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";
inline constexpr const char* kExportCanceledText = "Export canceled";
inline constexpr const char* kNoPipeExportText = "No active ffmpeg pipe export";
inline constexpr const char* kAlreadyEncodingText = "Another export is already encoding";

// ---- cancel flag ----------------------------------------------------------
void raise_cancel();
void clear_cancel();
bool cancel_requested();

// ---- locks that stay poisoned after a holder failed -------------------------
struct PoisonableMutex {
    std::mutex mutex;
    std::atomic<bool> poisoned{false};
};

// Holds the lock; when the scope is left by an exception, the lock is poisoned.
class PoisonGuard {
public:
    explicit PoisonGuard(PoisonableMutex& m) : m_(m), lock_(m.mutex), exceptions_(std::uncaught_exceptions()) {}
    ~PoisonGuard() {
        if (std::uncaught_exceptions() > exceptions_) m_.poisoned = true;
    }
    bool poisoned() const { return m_.poisoned; }

private:
    PoisonableMutex& m_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_;
};

// ---- the streaming session ------------------------------------------------
struct PipeExportSession {
    std::shared_ptr<platform::Child> process;
    bool stdinOpen = true;
    std::string sessionId;
};

struct PipeSlot {
    PoisonableMutex lock;
    std::optional<PipeExportSession> session;
};
PipeSlot& pipe_slot();

// The running stream's process, reachable without the slot's lock so that a
// cancel can kill it while a frame write holds that lock.
void publish_stream_process(std::shared_ptr<platform::Child> process);
void unpublish_stream_process(const std::shared_ptr<platform::Child>& process);
void kill_published_stream_process();

// ---- the frames-folder encode -----------------------------------------------
struct ProcessSlot {
    PoisonableMutex lock;
    std::shared_ptr<platform::Child> process;
};
ProcessSlot& process_slot();

// ---- paths issued to the current export -------------------------------------
struct IssuedPaths {
    std::filesystem::path framesDir;
    std::filesystem::path outputPath;
};
void issue_paths(IssuedPaths paths);
void forget_issued_paths();
bool is_issued_frames_dir(const std::string& path);
bool is_issued_output_path(const std::string& path);

// Absolute and lexically normal, without a trailing separator.
std::filesystem::path normalised(const std::filesystem::path& path);

// A stamp for names and session ids: "{secs}", or "{secs}-{n}" for the n-th
// export begun in the same second, so two exports never share names.
std::string allocate_stamp(std::uint64_t secs);

} // namespace vr::exporting

/*
 * Keeps a run-wide cancel flag together with the reason it was first set for. The flag is atomic,
 * so the progress callback can test it without locking, while the reason string is written and
 * read only under its mutex.
 */
#include "services/request_cancel.hpp"

#include <atomic>
#include <mutex>

namespace vr::services {

namespace {

std::atomic<bool> g_cancelled{false};
std::mutex g_reason_mutex;
std::string g_reason;

} // namespace

void cancel_all_requests(const std::string& reason) {
    std::lock_guard lock(g_reason_mutex);
    if (g_cancelled.load()) return;
    g_reason = reason;
    g_cancelled.store(true);
}

std::optional<std::string> requests_cancelled() {
    if (!g_cancelled.load(std::memory_order_relaxed)) return std::nullopt;
    std::lock_guard lock(g_reason_mutex);
    // Checked again under the lock, because the test reset may clear the flag between the first
    // read and the lock.
    if (!g_cancelled.load()) return std::nullopt;
    return "cancelled (" + g_reason + ")";
}

void resume_requests_for_tests() {
    std::lock_guard lock(g_reason_mutex);
    g_cancelled.store(false);
    g_reason.clear();
}

} // namespace vr::services

// Worker threads for the commands, whose bodies block (files, web requests,
// FFmpeg, frame writes, dialogs). Threads start as jobs arrive, up to a limit; further jobs
// wait in a queue until a thread is free; idle threads end after a while.
// Queued jobs are taken in the order they were submitted, so a pool of one
// thread runs its jobs one at a time, first come first served.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace vr {

class BlockingPool {
public:
    struct Limits {
        std::size_t max_threads = 64;
        std::size_t max_waiting = 4096; // jobs queued beyond busy threads
        std::chrono::milliseconds idle_timeout{10000};
    };

    BlockingPool();
    explicit BlockingPool(Limits limits);
    // Waits for queued and running jobs to finish.
    ~BlockingPool();
    BlockingPool(const BlockingPool&) = delete;
    BlockingPool& operator=(const BlockingPool&) = delete;

    // Queues the job; it runs on a pool thread. Answers an error text instead
    // when the job cannot be started (no thread can be started and none is
    // alive to take it, or the queue is full); the job is then dropped unrun.
    std::optional<std::string> submit(std::function<void()> job);

    std::size_t thread_count();

    // Waits until no job is queued or running, or until `bound` has passed;
    // true when the pool came to rest. Jobs may still be submitted meanwhile.
    bool settle(std::chrono::milliseconds bound);

    // Waits until no job is queued or running, however long that takes.
    void settle();

private:
    void worker();
    // Nothing queued and every thread idle; under the lock.
    bool at_rest() const { return queue_.empty() && idle_ == threads_; }

    Limits limits_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable drained_;
    std::deque<std::function<void()>> queue_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// The process-wide pool of the command surface: the commands that may run
// side by side. Lives until the process ends.
BlockingPool& command_pool();

// The command lane: one worker thread, never the window's, on which the
// commands that keep their order run one at a time in the order they were
// handed over. Its thread ends when idle and starts again with the next job.
// Lives until the process ends.
BlockingPool& command_lane();

} // namespace vr

/*
 * Implements a pool that starts detached threads on demand, with all its state (queue, thread and
 * idle counts, stop flag) under one mutex. wake_ tells workers of new jobs or shutdown; drained_
 * tells settle and the destructor that the pool is at rest or that the last thread has ended.
 * submit either starts a thread or leaves the job to an idle one, and workers take jobs from the
 * front of the queue until they have been idle for idle_timeout or are stopping.
 */
#include "app/blocking_pool.hpp"

#include <system_error>
#include <thread>

namespace vr {

BlockingPool::BlockingPool() : BlockingPool(Limits{}) {}
BlockingPool::BlockingPool(Limits limits) : limits_(limits) {}

BlockingPool::~BlockingPool() {
    std::unique_lock lock(mutex_);
    stopping_ = true;
    wake_.notify_all();
    // Workers are detached and use this object's members, so it must outlive every one of them;
    // stopping workers still empty the queue first.
    drained_.wait(lock, [&] { return threads_ == 0; });
}

std::size_t BlockingPool::thread_count() {
    std::lock_guard lock(mutex_);
    return threads_;
}

bool BlockingPool::settle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    return drained_.wait_for(lock, bound, [&] { return at_rest(); });
}

void BlockingPool::settle() {
    std::unique_lock lock(mutex_);
    drained_.wait(lock, [&] { return at_rest(); });
}

std::optional<std::string> BlockingPool::submit(std::function<void()> job) {
    std::unique_lock lock(mutex_);
    if (stopping_) return "the blocking pool is shutting down";
    // A thread starts only when idle threads cannot cover the queue: with 1 idle and 0 queued none
    // starts, but with 1 idle and 1 queued one does, up to max_threads.
    const bool need_thread = idle_ <= queue_.size() && threads_ < limits_.max_threads;
    // Idle threads raise the limit: with the default 4096 and 2 idle, a job is refused once 4098
    // are queued.
    if (!need_thread && queue_.size() >= limits_.max_waiting + idle_)
        return "too many blocking tasks are waiting";
    queue_.push_back(std::move(job));
    if (need_thread) {
        try {
            std::thread(&BlockingPool::worker, this).detach();
            ++threads_;
        } catch (const std::system_error& e) {
            if (threads_ == 0) { // nobody could ever run it
                queue_.pop_back();
                return std::string("no thread could be started: ") + e.what();
            }
            wake_.notify_one(); // a running thread takes it when free
        }
    } else {
        wake_.notify_one();
    }
    return std::nullopt;
}

void BlockingPool::worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        // This thread going idle may bring the pool to rest, so settle is woken.
        if (at_rest()) drained_.notify_all();
        const bool has_work = wake_.wait_for(lock, limits_.idle_timeout,
                                             [&] { return stopping_ || !queue_.empty(); });
        --idle_;
        if (queue_.empty() && (stopping_ || !has_work)) break;
        if (queue_.empty()) continue;
        auto job = std::move(queue_.front());
        queue_.pop_front();
        // The lock is released while the job runs so that other workers and submitters can
        // proceed.
        lock.unlock();
        job(); // jobs catch their own exceptions
        // The job's captures are destroyed here, outside the lock, rather than at the end of the
        // iteration.
        job = nullptr;
        lock.lock();
    }
    // The last thread to end wakes the destructor.
    if (--threads_ == 0) drained_.notify_all();
}

// Never destroyed: running bodies may outlive main.
BlockingPool& command_pool() {
    static BlockingPool* pool = new BlockingPool();
    return *pool;
}

BlockingPool& command_lane() {
    // With one thread, queued jobs run strictly one after another in submission order.
    static BlockingPool* lane = new BlockingPool({.max_threads = 1});
    return *lane;
}

} // namespace vr

#include "app/blocking_tasks.hpp"

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>

#include "app/json_text.hpp"
#include "app/result_writing.hpp"

namespace vr {

namespace {

// Tasks are numbered across the pool and the lane alike.
std::atomic<std::uint64_t> next_task_id{1};

} // namespace

Reply run_guarded(const std::string& who, const std::function<Reply()>& work) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        // What the work held is gone by now (trees go without allocating),
        // so the program goes on answering.
        return reject(who + " ran out of memory");
    } catch (const std::exception& e) {
        return reject(who + " panicked with message " + quoted_text(e.what()));
    } catch (...) {
        return reject(who + " panicked");
    }
}

void start_blocking_task(BlockingPool& pool, std::function<Reply()> work, Responder respond) {
    const std::string who = "task " + std::to_string(next_task_id++);
    // Shared with the refusal path below: a job that is never started is
    // dropped by the pool and the call is answered here instead.
    auto answer = std::make_shared<Responder>(std::move(respond));
    auto job = [who, answer, work = std::move(work)]() mutable {
        Reply reply = run_guarded(who, work);
        work = nullptr; // release the call's data before answering
        try {
            (*answer)(std::move(reply));
        } catch (...) { // a carrier's own failure ends here, not the worker
        }
    };
    if (auto refused = pool.submit(std::move(job))) (*answer)(reject(who + " could not be started: " + *refused));
}

} // namespace vr

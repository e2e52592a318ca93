// One blocking command call as a task: numbered, run on a pool (the command
// pool, or the lane of the commands that keep their order), guarded so
// that an exception escaping the work becomes the call's rejection
// ("task {id} panicked with message {message}"; "task {id} ran out of
// memory" for want of memory), and answered exactly once,
// also when the pool cannot start it.
#pragma once

#include <functional>
#include <string>

#include "app/blocking_pool.hpp"
#include "app/command_message.hpp"

namespace vr {

// Runs work, turning an escaping exception into a rejection that names `who`.
Reply run_guarded(const std::string& who, const std::function<Reply()>& work);

void start_blocking_task(BlockingPool& pool, std::function<Reply()> work, Responder respond);

} // namespace vr

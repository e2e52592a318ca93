// The echo dispatcher of carrier tests and benchmarks (never in the product):
//   echo_json   answers its arguments object;
//   echo_raw    answers {size, sha256, headers} of a raw body, from another
//               thread, as the blocking-pool commands do;
//   echo_raw_size  the same without the hash: {size, headers} (benchmarks
//               time the channel, not the hashing);
//   echo_error  rejects with the text of its argument "text";
//   any other name is not found.
#pragma once

#include "app/command_message.hpp"

namespace vr {

bool echo_dispatch(CommandMessage message, Responder respond);

} // namespace vr

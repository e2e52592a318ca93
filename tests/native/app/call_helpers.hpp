// Calls a command through dispatch the way a carrier does and waits for the
// answer, whichever thread gives it.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/command_message.hpp"
#include "app/records.hpp"

namespace vr::testing_support {

// Throws with the parser's error text on malformed input, so a bad test literal fails loudly.
inline Json parsed(const std::string& text) {
    Json value;
    std::string error;
    if (!parse_arguments(text, value, error)) throw std::runtime_error("bad test JSON: " + error);
    return value;
}

inline Reply call(CommandMessage message) {
    // Shared, so the promise outlives this frame for as long as any responder copy holds it.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto answer = promise->get_future();
    // Copied before the message is moved into dispatch.
    const std::string name = message.name;
    if (!dispatch(std::move(message), [promise](Reply r) { promise->set_value(std::move(r)); }))
        return Reply{false, not_found_text(name)};
    // A command that never answers fails with its name after twenty seconds instead of hanging the
    // test.
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        throw std::runtime_error("no answer for " + name);
    return answer.get();
}

inline Reply call(const std::string& name, const std::string& arguments_json) {
    // The third member is left empty.
    return call(CommandMessage{name, parsed(arguments_json), {}});
}

} // namespace vr::testing_support

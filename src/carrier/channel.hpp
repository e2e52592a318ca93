// The command channel as both carriers see it: a call (command name, content
// type, body, request headers) becomes a CommandMessage for the dispatcher,
// and every answer comes back as one Reply. Transport-free.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "app/command_message.hpp"
#include "carrier/call_body.hpp"
#include "carrier/channel_operations.hpp"

namespace vr {

// The dispatcher a carrier feeds: vr::dispatch in the product, an echo
// dispatcher in carrier tests. Returns false when the name matches nothing.
using Dispatcher = std::function<bool(CommandMessage, Responder)>;

struct ChannelCall {
    std::string name;
    std::string content_type;
    // Read into the form the content type calls for (empty_body_for): the
    // same buffer then reaches the command. A body of the other form is
    // taken too, at the cost of a copy.
    CallBody body;
    std::map<std::string, std::string> headers; // names in lower case
};

// Hands the call to its channel operation (channel_operations.hpp) or, for
// any other name, to the dispatcher. The responder is called exactly once,
// possibly from another thread: with the answer, or with the channel's own
// rejection (unknown name, unreadable arguments). `window` is the carrier's
// window, null when it has none.
void deliver_call(const Dispatcher& dispatcher, ChannelCall call, Responder respond, WindowControl* window = nullptr);

// The message fallback: `text` is the JSON of {cmd, payload, headers}. The
// answer is the JSON text of {ok: true, value} or {ok: false, error}.
void deliver_message(const Dispatcher& dispatcher, const std::string& text,
                     std::function<void(std::string)> answer, WindowControl* window = nullptr);

// The JSON text of a Reply as the message fallback sends it.
std::string message_reply_json(const Reply& reply);

// The status line's code for a Reply: 200 when ok, otherwise a rejection.
int reply_status(const Reply& reply);

} // namespace vr

#include "carrier/channel.hpp"

#include "storage/ascii_case.hpp"

#include <atomic>
#include <memory>
#include <new>
#include <utility>

namespace vr {

namespace {

// Makes sure a responder runs once, even if a dispatcher misbehaves. A
// carrier that runs out of memory while it takes a large answer on (the
// message fallback writes it again into its envelope) has sent nothing yet:
// the call is refused in a few bytes instead, and nothing escapes to the
// thread that answered.
Responder once(Responder respond) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    return [done, respond = std::move(respond)](Reply reply) {
        if (done->exchange(true)) return;
        try {
            respond(std::move(reply));
        } catch (const std::bad_alloc&) {
            try {
                respond(Reply{false, kAnswerOutOfMemoryText});
            } catch (...) {
            }
        }
    };
}

void hand_over(const Dispatcher& dispatcher, CommandMessage message, Responder respond, WindowControl* window) {
    if (const ChannelOperation* operation = find_channel_operation(message.name)) {
        return operation->answer(window, message, respond);
    }
    const std::string name = message.name;
    if (!dispatcher(std::move(message), respond)) respond(Reply{false, not_found_text(name)});
}

} // namespace

int reply_status(const Reply& reply) { return reply.ok ? 200 : 500; }

void deliver_call(const Dispatcher& dispatcher, ChannelCall call, Responder respond, WindowControl* window) {
    respond = once(std::move(respond));
    CommandMessage message;
    message.name = std::move(call.name);
    if (is_raw_body(call.content_type)) {
        RawBody raw;
        if (auto* bytes = std::get_if<std::vector<unsigned char>>(&call.body)) {
            raw.bytes = std::move(*bytes);
        } else {
            const auto& text = std::get<std::string>(call.body);
            raw.bytes.assign(text.begin(), text.end());
        }
        for (auto& [name, value] : call.headers) raw.headers[storage::ascii_lower(name)] = std::move(value);
        message.payload = std::move(raw);
    } else {
        nlohmann::json arguments = nlohmann::json::object();
        std::string error;
        if (auto* bytes = std::get_if<std::vector<unsigned char>>(&call.body)) {
            call.body = std::string(bytes->begin(), bytes->end());
        }
        const auto& text = std::get<std::string>(call.body);
        if (!text.empty() && !parse_arguments(text, arguments, error)) {
            respond(Reply{false, error});
            return;
        }
        message.payload = std::move(arguments);
        // The request headers travel with a JSON body too, so a raw command
        // reached this way tells a header fault from a JSON body.
        for (auto& [name, value] : call.headers) message.headers[storage::ascii_lower(name)] = std::move(value);
    }
    hand_over(dispatcher, std::move(message), std::move(respond), window);
}

std::string message_reply_json(const Reply& reply) {
    if (reply.ok) return "{\"ok\":true,\"value\":" + (reply.body.empty() ? std::string("null") : reply.body) + "}";
    return nlohmann::json{{"ok", false}, {"error", reply.body}}.dump(-1, ' ', false,
                                                                      nlohmann::json::error_handler_t::replace);
}

void deliver_message(const Dispatcher& dispatcher, const std::string& text, std::function<void(std::string)> answer,
                     WindowControl* window) {
    Responder respond = once([answer = std::move(answer)](Reply reply) { answer(message_reply_json(reply)); });
    nlohmann::json envelope;
    std::string error;
    if (!parse_arguments(text, envelope, error)) {
        respond(Reply{false, error});
        return;
    }
    if (!envelope.is_object() || !envelope.contains("cmd") || !envelope["cmd"].is_string()) {
        respond(Reply{false, "message without a command name"});
        return;
    }
    CommandMessage message;
    message.name = envelope["cmd"].get<std::string>();
    // On this path every argument is JSON, a byte array included (as an
    // array of numbers); the commands that want raw bytes refuse it.
    nlohmann::json payload = envelope.value("payload", nlohmann::json::object());
    message.payload = payload.is_null() ? nlohmann::json::object() : std::move(payload);
    // The envelope's request headers travel with the JSON payload, so a raw
    // command reached this way can tell a header fault from a JSON body.
    if (auto headers = envelope.find("headers"); headers != envelope.end() && headers->is_object()) {
        for (const auto& [name, value] : headers->items()) {
            if (value.is_string()) message.headers[storage::ascii_lower(name)] = value.get<std::string>();
        }
    }
    hand_over(dispatcher, std::move(message), std::move(respond), window);
}

} // namespace vr

// The transport-independent command core. A carrier (the desktop shell or the
// loopback test host) turns a call into a CommandMessage and hands it to
// dispatch together with a Responder; the call is answered exactly once
// through the responder, possibly from another thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/json.hpp"

namespace vr {

// A raw byte body with the request headers, as the carrier received them.
// Header names are lower-case; values are passed as sent (still
// percent-encoded: the frame transport decodes them).
struct RawBody {
    std::vector<unsigned char> bytes;
    std::map<std::string, std::string> headers;
};

// The call's payload: the parsed JSON arguments object, or a raw body.
using Payload = std::variant<nlohmann::json, RawBody>;

// One answer: ok with compact JSON text, or an error text that rejects the call.
struct Reply {
    bool ok = false;
    std::string body; // JSON text when ok, the plain error text otherwise
};

// Thread-safe to call once from any thread.
using Responder = std::function<void(Reply)>;

struct CommandMessage {
    std::string name;
    Payload payload;
    // Request headers of a call whose payload is JSON (the message fallback's
    // "headers"), names lower-case; raw calls carry theirs in RawBody.
    std::map<std::string, std::string> headers;
};

// Takes the message and answers through respond. Returns false when the name
// matches no command: the message is then released unanswered and the carrier
// rejects the call with not_found_text(name).
bool dispatch(CommandMessage message, Responder respond);

inline std::string not_found_text(const std::string& name) {
    return "Command " + name + " not found";
}

// The rejection of a call whose answer could not be taken on for want of
// memory.
inline constexpr const char* kAnswerOutOfMemoryText = "Out of memory while sending the answer";

// The rejection of a call whose arguments could not be read for want of
// memory, in the form of a command body's ("task 7 ran out of memory").
inline constexpr const char* kArgumentsOutOfMemoryText = "reading the call's arguments ran out of memory";

// Parses a call's JSON text as the carriers do: a repeated key keeps its last
// value; a text that does not parse, or whose tree would take more memory
// than a project file's may, yields an error text for the rejection.
// (Implemented in the core next to dispatch.)
bool parse_arguments(const std::string& text, nlohmann::json& out, std::string& error);

} // namespace vr

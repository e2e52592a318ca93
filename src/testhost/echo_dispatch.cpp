/*
 * Answers the echo commands and gives false for any other name, so the caller can treat it as not
 * found. echo_json and echo_error reply at once on the calling thread; the raw commands move the
 * body into a detached thread that builds the size and chosen headers, adds a SHA-256 hex digest
 * for echo_raw, and calls the responder from there. A payload of the wrong kind gets a refusal,
 * not false.
 */
#include "testhost/echo_dispatch.hpp"

#include <openssl/evp.h>

#include <thread>

namespace vr {

namespace {

std::string sha256_hex(const std::vector<unsigned char>& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // For SHA-256 length comes back as 32, and each byte becomes two lowercase hex characters: 64
    // in all.
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool echoed_header(const std::string& name) {
    // rfind from position 0 tests a prefix, so any header starting with "x-echo-" is echoed, plus
    // five exact names.
    return name.rfind("x-echo-", 0) == 0 || name == "frames-dir" || name == "frame-index" || name == "frame-ext" ||
           name == "session-id" || name == "streaming";
}

std::string dump(const nlohmann::json& value) {
    // With the replace handler, invalid UTF-8 in a string dumps as U+FFFD instead of throwing.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

bool echo_dispatch(CommandMessage message, Responder respond) {
    if (message.name == "echo_json") {
        const auto* args = std::get_if<nlohmann::json>(&message.payload);
        respond(args ? Reply{true, dump(*args)} : Reply{false, "echo_json expected JSON arguments"});
        return true;
    }
    if (message.name == "echo_error") {
        const auto* args = std::get_if<nlohmann::json>(&message.payload);
        std::string text = "echo_error without text";
        // A missing, non-object or non-string argument keeps the default text.
        if (args && args->is_object() && args->contains("text") && (*args)["text"].is_string()) {
            text = (*args)["text"].get<std::string>();
        }
        respond(Reply{false, text});
        return true;
    }
    if (message.name == "echo_raw" || message.name == "echo_raw_size") {
        auto* raw = std::get_if<RawBody>(&message.payload);
        if (!raw) {
            respond(Reply{false, message.name + " expected raw binary body"});
            return true;
        }
        // Answer from another thread, as the long-running commands do.
        const bool hash = message.name == "echo_raw";
        std::thread([body = std::move(*raw), hash, respond = std::move(respond)] {
            nlohmann::json headers = nlohmann::json::object();
            for (const auto& [name, value] : body.headers) {
                if (echoed_header(name)) headers[name] = value;
            }
            nlohmann::json answer{{"size", body.bytes.size()}, {"headers", headers}};
            if (hash) answer["sha256"] = sha256_hex(body.bytes);
            respond(Reply{true, dump(answer)});
        }).detach();
        return true;
    }
    return false;
}

} // namespace vr

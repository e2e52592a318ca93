/*
 * Answers the credential operations from a SecretStore. The name's prefix picks the message out,
 * and the payload must be JSON. run then checks the operation name, the "name" field and, for set,
 * the secret, and only then calls the store. credential_operation_reply blocks on the store.
 * answer_credential_operation runs it as a task on the command pool with its own copy of the
 * message, so the carrier's thread returns at once and the responder is called from the task.
 */
#include "app/credential_operations.hpp"

#include <string_view>

#include "app/blocking_tasks.hpp"

namespace vr {

namespace {

// Only this prefix selects a message, so an unknown name under it is still answered here with
// not_found_text rather than left to the dispatcher.
constexpr std::string_view prefix = "credentials.";
constexpr std::size_t max_name_length = 200;

// Names are short visible ASCII; the check's error text may quote the name
// only because it is not secret.
Outcome<std::string> read_name(const nlohmann::json& arguments, const std::string& operation) {
    auto found = arguments.find("name");
    if (found == arguments.end() || !found->is_string())
        return fail(operation + ": \"name\" must be a text");
    std::string name = found->get<std::string>();
    if (name.empty() || name.size() > max_name_length)
        return fail(operation + ": \"name\" must have 1 to " + std::to_string(max_name_length) + " characters");
    for (unsigned char c : name) {
        // Any byte outside 0x21..0x7e rejects the name, so spaces, control bytes and every byte of
        // a multi-byte UTF-8 character fail; "api key" fails at the space.
        if (c < 0x21 || c > 0x7e) return fail(operation + ": \"name\" must be visible ASCII without spaces");
    }
    return name;
}

Reply reply_of(const Outcome<Unit>& outcome) {
    return outcome ? Reply{true, "null"} : Reply{false, outcome.error()};
}

Reply run(SecretStore& store, const std::string& operation, const nlohmann::json& arguments) {
    if (operation == "credentials.status") {
        return Reply{true, nlohmann::json{{"persistent", store.persistent()}}.dump()};
    }
    const bool known = operation == "credentials.get" || operation == "credentials.set" ||
                       operation == "credentials.delete";
    if (!known) return Reply{false, not_found_text(operation)};
    if (!arguments.is_object()) return Reply{false, operation + ": the arguments must be an object"};
    auto name = read_name(arguments, operation);
    if (!name) return Reply{false, name.error()};
    if (operation == "credentials.get") {
        auto secret = store.get(name.value());
        if (!secret) return Reply{false, secret.error()};
        // The replace handler keeps dump from throwing when the stored secret holds invalid UTF-8;
        // such bytes become U+FFFD instead of failing the call.
        return Reply{true, nlohmann::json(secret.value()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)};
    }
    if (operation == "credentials.delete") return reply_of(store.remove(name.value()));
    auto secret = arguments.find("secret");
    if (secret == arguments.end() || !secret->is_string())
        return Reply{false, operation + ": \"secret\" must be a text"};
    const std::string value = secret->get<std::string>();
    // An empty secret removes the entry, as the interface's store does.
    if (value.empty()) return reply_of(store.remove(name.value()));
    if (value.find('\0') != std::string::npos)
        return Reply{false, operation + ": \"secret\" must not contain a NUL character"};
    return reply_of(store.set(name.value(), value));
}

bool is_credential_operation(const std::string& name) { return name.compare(0, prefix.size(), prefix) == 0; }

} // namespace

std::optional<Reply> credential_operation_reply(SecretStore& store, const CommandMessage& message) {
    if (!is_credential_operation(message.name)) return std::nullopt;
    const auto* arguments = std::get_if<nlohmann::json>(&message.payload);
    if (!arguments) return Reply{false, message.name + ": the arguments must be JSON"};
    return run(store, message.name, *arguments);
}

bool answer_credential_operation(const CommandMessage& message, const Responder& respond) {
    if (!is_credential_operation(message.name)) return false;
    start_blocking_task(
        command_pool(), [message] { return *credential_operation_reply(process_secret_store(), message); }, respond);
    return true;
}

} // namespace vr

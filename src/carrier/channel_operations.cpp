/*
 * Holds one fixed table of the channel operations answered outside the dispatcher and looks names
 * up in it. Window entries are built from templates. window_operation answers with the not-found
 * text when there is no window. Otherwise it runs an adapter that calls a WindowControl member and
 * answers with JSON null. For setters, the adapter first reads a boolean "value". Credential and
 * environment entries ignore the window and forward to their own answer functions.
 */
#include "carrier/channel_operations.hpp"

#include <array>
#include <string>

#include "app/credential_operations.hpp"
#include "app/environment_operations.hpp"

namespace vr {

namespace {

// The body is the JSON text null, the answer of every plain action and setter.
const Reply kNull{true, "null"};

// The boolean argument "value", or an error text.
bool flag_argument(const CommandMessage& message, bool& value, std::string& error) {
    const auto* args = std::get_if<nlohmann::json>(&message.payload);
    // Only a JSON object holding a boolean "value" passes. A raw byte payload, a missing key or
    // "value": 1 all produce the error text.
    if (!args || !args->is_object() || !args->contains("value") || !(*args)["value"].is_boolean()) {
        error = "invalid args `value` for command `" + message.name + "`: expected a boolean";
        return false;
    }
    value = (*args)["value"].get<bool>();
    return true;
}

// A window operation: without a window the name is unknown, as on the
// test host, where the interface makes these calls no-ops.
template <void (*run)(WindowControl&, const CommandMessage&, const Responder&)>
void window_operation(WindowControl* window, const CommandMessage& message, const Responder& respond) {
    // Answering with the not-found text makes a windowless carrier treat these names exactly like
    // unknown commands.
    if (!window) return respond(Reply{false, not_found_text(message.name)});
    run(*window, message, respond);
}

template <void (WindowControl::*action)()>
void plain(WindowControl& window, const CommandMessage&, const Responder& respond) {
    (window.*action)();
    respond(kNull);
}

template <void (WindowControl::*action)(bool)>
void with_flag(WindowControl& window, const CommandMessage& message, const Responder& respond) {
    bool value = false;
    std::string error;
    // A bad argument is answered with the error and the setter is never called.
    if (!flag_argument(message, value, error)) return respond(Reply{false, error});
    (window.*action)(value);
    respond(kNull);
}

void is_resizable(WindowControl& window, const CommandMessage&, const Responder& respond) {
    respond(Reply{true, window.is_resizable() ? "true" : "false"});
}

void credentials(WindowControl*, const CommandMessage& message, const Responder& respond) {
    answer_credential_operation(message, respond);
}

void environment(WindowControl*, const CommandMessage& message, const Responder& respond) {
    answer_environment_operation(message, respond);
}

// The array's size is fixed at the 13 entries listed, so a new entry needs the count raised.
const std::array<ChannelOperation, 13> table{{
    {"window.minimize", &window_operation<&plain<&WindowControl::minimize>>},
    {"window.toggleMaximize", &window_operation<&plain<&WindowControl::toggle_maximize>>},
    {"window.close", &window_operation<&plain<&WindowControl::close>>},
    {"window.startDragging", &window_operation<&plain<&WindowControl::start_dragging>>},
    {"window.isResizable", &window_operation<&is_resizable>},
    {"window.setResizable", &window_operation<&with_flag<&WindowControl::set_resizable>>},
    {"window.setShadow", &window_operation<&with_flag<&WindowControl::set_shadow>>},
    {"window.setFullscreen", &window_operation<&with_flag<&WindowControl::set_fullscreen>>},
    {"credentials.status", &credentials},
    {"credentials.get", &credentials},
    {"credentials.set", &credentials},
    {"credentials.delete", &credentials},
    {"environment.endpoints", &environment},
}};

} // namespace

std::span<const ChannelOperation> channel_operations() { return table; }

const ChannelOperation* find_channel_operation(std::string_view name) {
    // The search is a linear scan by exact, case-sensitive name, and the first match wins.
    for (const ChannelOperation& operation : table) {
        if (operation.name == name) return &operation;
    }
    return nullptr;
}

} // namespace vr

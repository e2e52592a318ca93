// Placeholder until the command table lands: every name is unrecognised.
#include "app/command_message.hpp"

namespace vr {

bool dispatch(CommandMessage, Responder) { return false; }

bool parse_arguments(const std::string& text, nlohmann::json& out, std::string& error) {
    try {
        out = nlohmann::json::parse(text);
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

} // namespace vr

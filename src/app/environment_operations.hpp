// Settings the page reads from the environment, on the command channel outside
// the command table. "environment.endpoints" answers the service-address
// overrides of VISTAROAM_ENDPOINTS: a JSON object of endpoint names to
// http(s) addresses or lists of them (for tests, and for users who run their
// own servers), plus the cloud service's base address of VISTAROAM_CLOUD_URL
// under "cloudService". Only such entries are passed on; anything else in the variable
// is dropped with a warning, so the page never sees a malformed table.
#pragma once

#include <string>

#include "app/json.hpp"

#include "app/command_message.hpp"

namespace vr {

// The overrides found in the given variable text: an object of the entries
// whose name is a short identifier and whose value is an http(s) address or a
// non-empty list of them (the back end's "overpassServers").
// `warning` receives a line for text that is no JSON object, or "" .
nlohmann::json endpoint_overrides(const char* variable, std::string& warning);

// The name under which the cloud service's base address (VISTAROAM_CLOUD_URL)
// travels with the endpoint overrides.
inline constexpr const char* cloud_service_key = "cloudService";

// Adds the cloud service's base address from the variable's text when it is an
// http(s) address; unset or empty adds nothing (the service is not configured).
void add_cloud_service_address(nlohmann::json& endpoints, const char* variable);

// For the carriers: answers an environment operation and returns true; false
// for any other name, leaving the message to the dispatcher.
bool answer_environment_operation(const CommandMessage& message, const Responder& respond);

} // namespace vr

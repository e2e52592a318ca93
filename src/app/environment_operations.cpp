/*
 * Builds the endpoints answer from two environment variables. endpoint_overrides keeps only the
 * VISTAROAM_ENDPOINTS entries whose name is an identifier and whose value is a valid endpoint.
 * add_cloud_service_address then adds VISTAROAM_CLOUD_URL. answer_environment_operation runs both
 * and answers at once on the calling thread, writing any warning to standard error.
 */
#include "app/environment_operations.hpp"

#include "services/service_endpoints.hpp"

#include <cstdlib>
#include <iostream>
#include <string_view>

namespace vr {

namespace {

constexpr std::string_view endpoints_operation = "environment.endpoints";
constexpr std::size_t max_name_length = 64;

bool is_identifier(const std::string& name) {
    // A name has 1 to 64 ASCII letters, digits or underscores; "overpassServers" passes,
    // "over-pass" fails at the hyphen.
    if (name.empty() || name.size() > max_name_length) return false;
    for (char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

nlohmann::json endpoint_overrides(const char* variable, std::string& warning) {
    warning.clear();
    nlohmann::json result = nlohmann::json::object();
    if (!variable || !*variable) return result;
    // With exceptions off, text that does not parse yields a discarded value, which is not an
    // object and so takes the warning branch.
    nlohmann::json parsed = nlohmann::json::parse(variable, nullptr, false);
    if (!parsed.is_object()) {
        warning = "VISTAROAM_ENDPOINTS is not a JSON object; the public service addresses are used";
        return result;
    }
    for (auto& [name, value] : parsed.items()) {
        if (is_identifier(name) && services::is_endpoint_entry(value)) {
            result[name] = value;
        } else {
            // Each rejected entry overwrites the warning, so only the last one is reported; a name
            // that is not an identifier is shown as "?" so arbitrary text is not echoed.
            warning = "VISTAROAM_ENDPOINTS entry \"" + (is_identifier(name) ? name : std::string("?")) +
                      "\" is neither an http(s) address nor a list of them and is ignored";
        }
    }
    return result;
}

void add_cloud_service_address(nlohmann::json& endpoints, const char* variable) {
    if (!variable || !*variable) return;
    const std::string address = variable;
    // The page decides whether a plain-http address is loopback and may be used;
    // here only a well-formed http(s) address passes.
    if (services::is_http_address(address)) {
        endpoints[std::string(cloud_service_key)] = address;
    } else {
        std::cerr << "vistaroam: VISTAROAM_CLOUD_URL is not an http(s) address and is ignored\n";
    }
}

bool answer_environment_operation(const CommandMessage& message, const Responder& respond) {
    if (message.name != endpoints_operation) return false;
    std::string warning;
    nlohmann::json overrides = endpoint_overrides(std::getenv("VISTAROAM_ENDPOINTS"), warning);
    if (!warning.empty()) std::cerr << "vistaroam: " << warning << '\n';
    // Added after the overrides, so a valid VISTAROAM_CLOUD_URL replaces any "cloudService" entry
    // that VISTAROAM_ENDPOINTS supplied.
    add_cloud_service_address(overrides, std::getenv("VISTAROAM_CLOUD_URL"));
    respond(Reply{true, overrides.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)});
    return true;
}

} // namespace vr

// The fixed addresses of the public services the back end calls, with their
// public defaults. VISTAROAM_ENDPOINTS (a JSON object) may replace them under
// the names "openverseApi", "overpassServers" (an array of the five
// interpreter addresses, in failover order), "geonamesDumps" and
// "wikidataSparql", so that users can point at their own mirrors and tests at
// loopback mocks. Only http(s) addresses are taken; anything else keeps the
// default.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vr::services {

struct ServiceEndpoints {
    std::string openverseApi;                 // base; "/v1/..." follows
    std::vector<std::string> overpassServers; // whole interpreter addresses
    std::string geonamesDumps;                // base; "/export/dump/..." follows
    std::string wikidataSparql;               // the whole query address
};

ServiceEndpoints default_service_endpoints();

// An http(s) address of printable characters, at most 2,048 of them: what a
// service address in VISTAROAM_ENDPOINTS must be.
bool is_http_address(std::string_view text);

// A value an entry of VISTAROAM_ENDPOINTS may hold: such an address, or a
// non-empty list of them (the Overpass servers, in failover order).
bool is_endpoint_entry(const nlohmann::json& value);

// The defaults with the entries of the variable's text laid over them.
ServiceEndpoints endpoints_from_variable(const char* variable);

// The addresses among these that the user configured, i.e. that are not one
// of the built-in public defaults: only they may lead to a local or private
// address (a mirror the user runs at home, a loopback mock in a test).
std::vector<std::string> user_configured_addresses(const std::vector<std::string>& addresses);

// The table in use: read from the environment on first use and kept.
ServiceEndpoints service_endpoints();

// Tests only: replaces the table in use (nullopt: read the environment again).
void set_service_endpoints_for_tests(std::optional<ServiceEndpoints> endpoints);

// The base without trailing "/" characters.
std::string without_trailing_slashes(std::string text);

} // namespace vr::services

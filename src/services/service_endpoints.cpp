/*
 * Builds the endpoint table once per run from the built-in defaults overlaid with
 * VISTAROAM_ENDPOINTS, and hands out copies of it under a mutex. The same defaults serve
 * user_configured_addresses, which tells a user-set address from a built-in one by comparing them
 * with trailing slashes removed.
 */
#include "services/service_endpoints.hpp"

#include <algorithm>
#include <cstdlib>
#include <mutex>

#include "app/json.hpp"

namespace vr::services {

namespace {

bool http_address(const nlohmann::json& value) {
    return value.is_string() && is_http_address(value.get_ref<const std::string&>());
}

std::mutex g_mutex;
std::optional<ServiceEndpoints> g_table;

} // namespace

std::string without_trailing_slashes(std::string text) {
    while (!text.empty() && text.back() == '/') text.pop_back();
    return text;
}

// The Overpass servers are listed in the order they are tried.
ServiceEndpoints default_service_endpoints() {
    return ServiceEndpoints{
        "https://api.openverse.org",
        {
            "https://overpass-api.de/api/interpreter",
            "https://lz4.overpass-api.de/api/interpreter",
            "https://overpass.osm.ch/api/interpreter",
            "https://z.overpass-api.de/api/interpreter",
            "https://overpass.kumi.systems/api/interpreter",
        },
        "https://download.geonames.org",
        "https://query.wikidata.org/sparql",
    };
}

ServiceEndpoints endpoints_from_variable(const char* variable) {
    ServiceEndpoints table = default_service_endpoints();
    // A null or empty variable keeps every default.
    if (!variable || !*variable) return table;
    // Parsed without exceptions: malformed JSON gives a discarded value, which is not an object,
    // so the defaults stay.
    nlohmann::json parsed = nlohmann::json::parse(variable, nullptr, false);
    if (!parsed.is_object()) return table;
    auto take = [&](const char* name, std::string& into) {
        if (auto it = parsed.find(name); it != parsed.end() && http_address(*it)) into = without_trailing_slashes(it->get<std::string>());
    };
    take("openverseApi", table.openverseApi);
    take("geonamesDumps", table.geonamesDumps);
    // The Wikidata entry is a whole query address and is kept exactly as given.
    if (auto it = parsed.find("wikidataSparql"); it != parsed.end() && http_address(*it)) table.wikidataSparql = it->get<std::string>();
    // The server list is replaced only as a whole, by a non-empty array in which every entry is an
    // http(s) address.
    if (auto it = parsed.find("overpassServers"); it != parsed.end() && it->is_array() && is_endpoint_entry(*it))
        table.overpassServers = it->get<std::vector<std::string>>();
    return table;
}

bool is_http_address(std::string_view text) {
    constexpr std::size_t max_address_length = 2048;
    if (text.size() > max_address_length) return false;
    // The scheme prefix is compared case-sensitively; bytes above 0x7f pass, while spaces and
    // control bytes fail.
    if (!(text.starts_with("http://") || text.starts_with("https://"))) return false;
    for (unsigned char c : text)
        if (c < 0x21 || c == 0x7f) return false;
    return true;
}

bool is_endpoint_entry(const nlohmann::json& value) {
    if (!value.is_array()) return http_address(value);
    return !value.empty() && std::all_of(value.begin(), value.end(), http_address);
}

std::vector<std::string> user_configured_addresses(const std::vector<std::string>& addresses) {
    const ServiceEndpoints defaults = default_service_endpoints();
    std::vector<std::string> builtIn = defaults.overpassServers;
    builtIn.insert(builtIn.end(), {defaults.openverseApi, defaults.geonamesDumps, defaults.wikidataSparql});
    std::vector<std::string> out;
    for (const auto& address : addresses)
        if (std::find(builtIn.begin(), builtIn.end(), without_trailing_slashes(address)) == builtIn.end())
            out.push_back(address);
    return out;
}

ServiceEndpoints service_endpoints() {
    std::lock_guard lock(g_mutex);
    // The variable is read on the first call only; later changes to it are not seen unless the
    // test hook resets the table.
    if (!g_table) g_table = endpoints_from_variable(std::getenv("VISTAROAM_ENDPOINTS"));
    // Returned by value, so callers hold no reference into the guarded table.
    return *g_table;
}

void set_service_endpoints_for_tests(std::optional<ServiceEndpoints> endpoints) {
    std::lock_guard lock(g_mutex);
    g_table = std::move(endpoints);
}

} // namespace vr::services

/*
 * Gathers the table's service addresses in order, keeps those whose host is loopback as host:port
 * origins without repeats, and hands that list to the web clients' allowance for local origins.
 */
#include "testhost/loopback_services.hpp"

#include <algorithm>

#include "services/web_address.hpp"

namespace vr {

std::vector<std::string> loopback_service_origins(const services::ServiceEndpoints& table) {
    std::vector<std::string> addresses{table.openverseApi};
    addresses.insert(addresses.end(), table.overpassServers.begin(), table.overpassServers.end());
    addresses.push_back(table.geonamesDumps);
    addresses.push_back(table.wikidataSparql);

    std::vector<std::string> origins;
    for (const auto& text : addresses) {
        auto address = services::parse_web_address(text);
        // Addresses that do not parse and hosts that are not loopback are skipped; the linear
        // search keeps the first occurrence, so table order holds.
        if (!address || !services::is_loopback_host(address.value().host)) continue;
        std::string origin = address.value().host + ":" + address.value().port;
        if (std::find(origins.begin(), origins.end(), origin) == origins.end()) origins.push_back(std::move(origin));
    }
    return origins;
}

void allow_loopback_service_origins() {
    services::allow_local_origins_for_tests(loopback_service_origins(services::service_endpoints()));
}

} // namespace vr

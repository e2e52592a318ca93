// The test host's --loopback-services switch: the back end's web clients may
// then reach the loopback servers that the service addresses name (the mocks
// of the end-to-end tests) past their local-address guard. Off by default;
// the desktop program has no such switch.
#pragma once

#include <string>
#include <vector>

#include "services/service_endpoints.hpp"

namespace vr {

// "host:port" of every loopback address among the table's services (the audio
// library's API, the Overpass servers, the gazetteer dumps, the query
// endpoint), each once, in table order. Other addresses name nothing.
std::vector<std::string> loopback_service_origins(const services::ServiceEndpoints& table);

// Lets the clients reach the loopback origins of the table in use.
void allow_loopback_service_origins();

} // namespace vr

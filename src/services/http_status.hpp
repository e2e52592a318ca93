// How an HTTP status is written in error texts: the three-digit code, a space
// and its standard reason phrase ("503 Service Unavailable"), or
// "<unknown status code>" in place of the phrase.
#pragma once

#include <string>

namespace vr::services {

std::string status_text(long status);

// "HTTP status client error (404 Not Found)", "HTTP status server error
// (...)", or "HTTP status error (...)" for any other status.
std::string status_failure_text(long status);

} // namespace vr::services

// How an HTTP status is written in error texts: the three-digit code, a space
// and its standard reason phrase ("503 Service Unavailable"), or
// "<unknown status code>" in place of the phrase.
#pragma once

#include <string>

namespace vr::services {

std::string status_text(long status);

} // namespace vr::services

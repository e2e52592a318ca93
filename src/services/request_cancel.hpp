// The switch that ends the web-service requests under way when the program
// closes. The shared HTTP client checks it before every hop and while a
// transfer runs (libcurl's progress callback, called at least once a second
// even while nothing arrives), so a service that never answers holds no
// command past the window's close: the request fails at once with the
// error "cancelled (<reason>)", and its command answers its usual failure
// text with that cause.
#pragma once

#include <optional>
#include <string>

namespace vr::services {

// Ends every request under way and refuses every later one. Stays set for
// the rest of the run; the first reason given is kept.
void cancel_all_requests(const std::string& reason);

// The failure text once the switch is set; nothing before. Cheap enough for
// the progress callback.
std::optional<std::string> requests_cancelled();

// Tests only: lifts the switch again.
void resume_requests_for_tests();

} // namespace vr::services

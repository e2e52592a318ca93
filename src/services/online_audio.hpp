// Pieces of the online audio download that tests reach directly.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/outcome.hpp"
#include "services/web_address.hpp"

namespace vr::services {

// Nothing when the address may be fetched; else "Online audio URL must use
// HTTP or HTTPS", "Online audio URL has an invalid host" or "Online audio URL
// points to a local network address".
std::optional<std::string> validate_online_audio_url(const WebAddress& address);

// The extension from the Content-Type, else from the first of the address
// paths whose last segment has a known audio extension; else "Unsupported
// online audio format: {content type}".
Outcome<std::string> online_audio_extension(const std::string& contentType, const std::vector<std::string>& paths);

} // namespace vr::services

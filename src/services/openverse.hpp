// The Openverse audio library: its HTTP client, the client-credentials token
// cache, the authorised GET with its retry and texts, and how a result record
// becomes an OnlineAudioItem.
#pragma once

#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"
#include "services/http_client.hpp"

namespace vr::services {

struct OpenverseCategory {
    const char* apiCategory;  // "music" | "sound_effect"
    const char* defaultQuery; // searched when the query is blank
    const char* folder;       // download folder in the assets' audio/online
};

// The row of a request category ("background-music" or "sound-effect",
// compared exactly); fails with "Online audio category must be
// background-music or sound-effect".
Outcome<OpenverseCategory> openverse_category(const std::string& category);

// A new client: User-Agent "Vistaroam/0.1", 45 s to the reply and 45 s more
// for the body, compressed replies, at most 10 redirections; the library's
// configured address is its service origin.
Outcome<HttpClient> build_http_client(HopCheck hopCheck = {});

// The access token for the credentials, from the process-wide cache when it
// has one for the same trimmed client id with more than 30 s to live, else
// newly requested and cached. No token when both credentials are blank.
Outcome<std::optional<std::string>> openverse_access_token(const HttpClient& client, const std::string& clientId,
                                                           const std::string& clientSecret);

// GET of a library address with the token (when given); one retry 350 ms
// after a first 401. `label` names the request in error texts.
Outcome<Json> openverse_get(const HttpClient& client, const std::string& url, const std::string& label,
                            const std::optional<std::string>& token);

// The record's "url" when not blank, else the first non-blank "url" of its
// "alt_files".
std::optional<std::string> openverse_audio_file_url(const Json& record);

// One search result as an item, or nothing when it is to be skipped.
std::optional<OnlineAudioItem> openverse_audio_item(const Json& result, const std::string& category);

// Tests only: empties the token cache.
void clear_openverse_token_cache_for_tests();

} // namespace vr::services

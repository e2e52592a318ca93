/*
 * Wraps the Openverse audio API for the search command. It builds a client with the library's
 * timeouts and fetches a client-credentials token by POST, keeping it in one process-wide cache
 * slot. An authorised GET turns the service's statuses into user-facing failure texts, and a JSON
 * result record is mapped into an OnlineAudioItem. A caller builds a client, gets a token
 * (possibly none), then passes both to openverse_get. The cache slot is guarded by one mutex that
 * is held only while the slot is read or written, never across a network call.
 */
#include "services/openverse.hpp"

#include <chrono>
#include <mutex>
#include <thread>

#include "services/http_status.hpp"
#include "services/reply_text.hpp"
#include "services/service_endpoints.hpp"
#include "storage/error_text.hpp"

namespace vr::services {

namespace {

// One cached token, with the trimmed client id it was issued for and the moment it stops being
// served.
struct CachedOpenverseToken {
    std::string clientId;
    std::string accessToken;
    std::chrono::system_clock::time_point expiresAt;
};

// OPENVERSE_TOKEN_CACHE: at most one token, never held across a request.
std::mutex g_token_mutex;
// Empty until a token request succeeds; each success overwrites it, so a token for a second client
// id replaces the first.
std::optional<CachedOpenverseToken> g_token_cache;

// Used when exactly one of the two credentials is blank.
constexpr const char* kBothCredentials = "请同时配置 Openverse Client ID 和 Client Secret";
// Used when the token endpoint answers 400 or 401.
constexpr const char* kRejectedCredentials = "Openverse 凭据无效，请检查 Client ID 和 Client Secret";
// Used when a GET carrying a token gets 401 again on its retry.
constexpr const char* kExpiredCredentials = "Openverse 凭据已失效，请检查设置中的 Client ID 和 Client Secret";
// The 429 texts: this one when the request carried a token, the next one when it went out
// anonymously.
constexpr const char* kQuotaWithToken = "Openverse 已达到当前应用的调用额度，请稍后重试";
constexpr const char* kQuotaAnonymous =
    "Openverse 匿名调用额度已用尽，请在设置的“在线素材服务”中配置 Client ID 和 Client Secret，或等待额度恢复";

// Turns the service's lifetime in seconds into a cache deadline: 60 s are taken off, with a floor
// of 30 s, e.g. 3600 gives now + 3540 s, while 80 or 0 give now + 30 s. A lifetime too large to
// add to the clock yields the clock's maximum instead of overflowing.
std::chrono::system_clock::time_point expiry_after(std::uint64_t expiresIn) {
    using namespace std::chrono;
    std::uint64_t seconds = expiresIn > 60 ? expiresIn - 60 : 0;
    if (seconds < 30) seconds = 30;
    auto now = system_clock::now();
    auto room = duration_cast<std::chrono::seconds>(system_clock::time_point::max() - now).count();
    if (seconds >= static_cast<std::uint64_t>(room)) return system_clock::time_point::max();
    return now + std::chrono::seconds(static_cast<std::int64_t>(seconds));
}

} // namespace

// Maps the request category to the API category, the default query and the download folder, in
// that field order; any other text, including other letter case or surrounding spaces, fails.
Outcome<OpenverseCategory> openverse_category(const std::string& category) {
    if (category == "background-music") return OpenverseCategory{"music", "cinematic documentary", "background-music"};
    if (category == "sound-effect") return OpenverseCategory{"sound_effect", "nature ambience", "sound-effects"};
    return fail("Online audio category must be background-music or sound-effect");
}

// The Openverse base goes through user_configured_addresses, so the list is empty when the base is
// the built-in default and only a user-set base is exempt from the client's local-address
// refusals; hopCheck, when given, is handed to the client as it is.
Outcome<HttpClient> build_http_client(HopCheck hopCheck) {
    HttpClientOptions options;
    options.replyTimeout = std::chrono::seconds(45);
    // 45 s for the reply, however many redirections lead to it, and 45 more
    // for its body.
    options.bodyTimeout = std::chrono::seconds(45);
    options.userAgent = "Vistaroam/0.1";
    options.serviceAddresses = user_configured_addresses({service_endpoints().openverseApi});
    options.hopCheck = std::move(hopCheck);
    return HttpClient::build(std::move(options));
}

Outcome<std::optional<std::string>> openverse_access_token(const HttpClient& client, const std::string& clientId,
                                                           const std::string& clientSecret) {
    const std::string id = trimmed(clientId);
    const std::string secret = trimmed(clientSecret);
    // Both blank means anonymous use: success with no token, and no request is made.
    if (id.empty() && secret.empty()) return std::optional<std::string>();
    if (id.empty() || secret.empty()) return fail(kBothCredentials);
    {
        // The mutex is released before the network request, so two threads that miss the cache at
        // once both ask for a token and the later store wins.
        std::lock_guard lock(g_token_mutex);
        // A cached token is served only for the same trimmed id, and only while more than 30 s
        // remain before its deadline.
        if (g_token_cache && g_token_cache->clientId == id &&
            std::chrono::system_clock::now() + std::chrono::seconds(30) < g_token_cache->expiresAt)
            return std::optional<std::string>(g_token_cache->accessToken);
    }

    HttpRequest request;
    request.method = "POST";
    request.url = service_endpoints().openverseApi + "/v1/auth_tokens/token/";
    request.headers = {{"Accept", "application/json"}, {"Content-Type", "application/x-www-form-urlencoded"}};
    request.body = form_body({{"grant_type", "client_credentials"}, {"client_id", id}, {"client_secret", secret}});
    request.bodyCarriesSecret = true;
    HttpReply reply = client.send(request);
    // A false reply.ok() means no HTTP reply was read at all; its error text is quoted.
    if (!reply.ok()) return fail("Openverse authentication failed: " + reply.error);
    if (reply.status == 400 || reply.status == 401) return fail(kRejectedCredentials);
    // Any other non-2xx status fails with its status text, without quoting the body.
    if (!reply.success()) return fail("Openverse authentication returned " + status_text(reply.status));

    auto parsed = parse_reply_json(reply.body);
    const char* decodeError = "Invalid Openverse token response: error decoding response body";
    if (!parsed || !parsed.value().is_object()) return fail(decodeError);
    const Json& doc = parsed.value();
    auto token = doc.find("access_token");
    auto expires = doc.find("expires_in");
    // Both members are required: a string token and a non-negative whole-number lifetime; a
    // missing member or one of another type gives the same decode failure.
    if (token == doc.end() || !token->is_string() || expires == doc.end() || !json_unsigned(*expires)) return fail(decodeError);
    std::string accessToken = token->get<std::string>();
    if (is_blank(accessToken)) return fail("Openverse authentication returned an empty token");
    // The token goes into a request header: one that could end it or add
    // another does not read, and is not kept.
    if (header_refusal({"Authorization", accessToken})) return fail(decodeError);

    std::lock_guard lock(g_token_mutex);
    // Stored under the trimmed id, with the deadline from expiry_after.
    g_token_cache = CachedOpenverseToken{id, accessToken, expiry_after(*json_unsigned(*expires))};
    return std::optional<std::string>(std::move(accessToken));
}

// Sends the request at most twice, because only a 401 on the first attempt is retried. A 2xx body
// is parsed as JSON. Other statuses become failure texts in this order: 429 as quota, a second 401
// with a token as expired credentials, then a status text with up to 240 characters of the body.
Outcome<Json> openverse_get(const HttpClient& client, const std::string& url, const std::string& label,
                            const std::optional<std::string>& token) {
    HttpRequest request;
    request.url = url;
    request.headers = {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}};
    if (token) request.headers.push_back({"Authorization", "Bearer " + *token});
    for (int attempt = 1;; ++attempt) {
        HttpReply reply = client.send(request);
        if (!reply.ok()) return fail(label + " failed: " + reply.error);
        if (reply.success()) {
            auto parsed = parse_reply_json(reply.body);
            if (!parsed) return fail("Invalid Openverse response: " + parsed.error());
            return std::move(parsed.value()); // a reply may build hundreds of megabytes: moved, not copied
        }
        // A 429 is never retried, and it is checked before the 401 retry.
        if (reply.status == 429) return fail(token ? kQuotaWithToken : kQuotaAnonymous);
        if (attempt == 1 && reply.status == 401) {
            std::this_thread::sleep_for(std::chrono::milliseconds(350));
            continue;
        }
        // Reached only on the second 401; without a token, a 401 falls through to the generic text
        // below.
        if (reply.status == 401 && token) return fail(kExpiredCredentials);
        std::string body = trimmed(storage::utf8_lossy(reply.body));
        // Empty bodies and HTML pages are left out of the text; only a body that may carry a
        // service message is quoted.
        if (body.empty() || body.starts_with("<!DOCTYPE") || body.starts_with("<html"))
            return fail(label + " returned " + status_text(reply.status));
        return fail(label + " returned " + status_text(reply.status) + ": " + utf8_prefix(body, 240));
    }
}

// Example: a record whose "url" is blank and whose "alt_files" are [{"url": ""}, {"url": "a.mp3"}]
// yields "a.mp3".
std::optional<std::string> openverse_audio_file_url(const Json& record) {
    if (auto url = nonblank_json_string(record, "url")) return url;
    // Needed because find cannot be called on a non-object; nonblank_json_string already gives
    // nothing for one.
    if (!record.is_object()) return std::nullopt;
    auto alt = record.find("alt_files");
    if (alt == record.end() || !alt->is_array()) return std::nullopt;
    for (const auto& file : *alt)
        if (auto url = nonblank_json_string(file, "url")) return url;
    return std::nullopt;
}

// A record is skipped only when it is not an object, has no string "id", or has no usable file
// address; every other member falls back to a default or to nothing.
std::optional<OnlineAudioItem> openverse_audio_item(const Json& result, const std::string& category) {
    if (!result.is_object()) return std::nullopt;
    auto id = result.find("id");
    if (id == result.end() || !id->is_string()) return std::nullopt;
    auto audioUrl = openverse_audio_file_url(result);
    if (!audioUrl) return std::nullopt;
    OnlineAudioItem item;
    item.id = id->get<std::string>();
    item.title = nonblank_json_string(result, "title").value_or("Untitled audio");
    item.creator = nonblank_json_string(result, "creator");
    // A numeric duration is divided by 1000, e.g. 95000 becomes 95.0; a missing or non-numeric one
    // leaves the field as OnlineAudioItem sets it.
    if (auto d = result.find("duration"); d != result.end() && d->is_number()) item.duration = d->get<double>() / 1000.0;
    item.audioUrl = *audioUrl;
    item.landingUrl = nonblank_json_string(result, "foreign_landing_url");
    auto license = result.find("license");
    // An absent or non-string license reads "unknown"; unlike the other texts, a blank string is
    // kept as it is.
    item.license = license != result.end() && license->is_string() ? license->get<std::string>() : "unknown";
    item.licenseUrl = nonblank_json_string(result, "license_url");
    item.attribution = nonblank_json_string(result, "attribution");
    // The request's own category text is stored, not the API name.
    item.category = category;
    return item;
}

void clear_openverse_token_cache_for_tests() {
    std::lock_guard lock(g_token_mutex);
    g_token_cache.reset();
}

} // namespace vr::services

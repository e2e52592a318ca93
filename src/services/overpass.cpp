// fetch_osm_overpass: one Overpass query, tried on the servers in order until
// one answers with data.
#include <utility>

#include "services/commands.hpp"
#include "services/http_client.hpp"
#include "services/http_status.hpp"
#include "services/reply_text.hpp"
#include "services/service_endpoints.hpp"
#include "storage/error_text.hpp"
#include "storage/json_reader.hpp"

namespace vr::services {

namespace {

// What to do about a reply too large to take in.
constexpr std::string_view kSmallerQueryAdvice = "Query a smaller area or fewer kinds of features.";

} // namespace

Outcome<Json> fetch_osm_overpass(const OverpassRequest& request) {
    const std::string query = trimmed(request.query);
    if (query.empty()) return fail("Missing Overpass query");
    HttpClientOptions options;
    options.replyTimeout = std::chrono::seconds(60);
    // 60 s for a server's reply, redirections included, and 60 more for its
    // body.
    options.bodyTimeout = std::chrono::seconds(60);

    std::vector<std::string> notes;
    std::optional<Json> kept;
    for (const std::string& server : service_endpoints().overpassServers) {
        // A server the user listed may be a mirror of the user's own and so
        // local: that server's origin is exempt for its own request only, so
        // no other listed server can send the query there, nor anywhere
        // local. The built-in public servers are exempt from nothing.
        HttpClientOptions own = options;
        own.serviceAddresses = user_configured_addresses({server});
        auto client = HttpClient::build(std::move(own));
        if (!client) return fail(client.error());
        HttpRequest post;
        post.method = "POST";
        post.url = server;
        post.headers = {{"Accept", "*/*"},
                        {"Content-Type", "application/x-www-form-urlencoded"},
                        {"User-Agent", "Vistaroam/0.1 desktop osm importer"}};
        post.body = form_body({{"data", query}});
        HttpReply reply = client.value().send(post);
        if (reply.failure == HttpFailure::transport || reply.failure == HttpFailure::refused_hop) {
            notes.push_back(server + ": " + reply.error);
            continue;
        }
        if (!reply.ok()) return fail("Overpass response read failed: " + reply.error);
        std::string body = storage::utf8_lossy(reply.body);
        std::string().swap(reply.body); // a large reply is held once, not twice
        if (!reply.success()) {
            notes.push_back(server + ": " + status_text(reply.status) + " " + utf8_prefix(body, 180));
            continue;
        }
        auto doc = parse_reply_json(body);
        if (!doc) {
            std::string text = "Overpass JSON decode failed: " + doc.error();
            if (storage::is_over_budget_failure(doc.error())) text += ". " + std::string(kSmallerQueryAdvice);
            return fail(text);
        }
        std::string().swap(body);
        Json& value = doc.value(); // moved on, never copied: a reply may build hundreds of megabytes
        if (value.is_object()) {
            auto elements = value.find("elements");
            if (elements != value.end() && elements->is_array() && !elements->empty()) return std::move(value);
        }
        if (!kept) kept = std::move(value);
        notes.push_back(server + ": empty result");
    }
    if (kept) return std::move(*kept);
    if (notes.empty()) return fail("Overpass request failed");
    std::string joined;
    for (const auto& note : notes) joined += (joined.empty() ? "" : " | ") + note;
    return fail(joined);
}

} // namespace vr::services

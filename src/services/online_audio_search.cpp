// search_online_audio: one page of the Openverse audio catalogue.
#include <algorithm>

#include "services/commands.hpp"
#include "services/online_audio.hpp"
#include "services/openverse.hpp"
#include "services/reply_text.hpp"
#include "services/service_endpoints.hpp"

namespace vr::services {

namespace {

// The web view reads an address by the browser's rules, which differ from
// the client's in a few places: a backslash ends the host, escapes and
// full-width characters in the host are decoded, white space is dropped. An
// address written with any of these, or with a user name, may name another
// host to the web view than the one judged here, so it gets no preview.
bool read_alike_by_the_web_view(std::string_view url) {
    for (unsigned char c : url)
        if (c <= 0x20 || c >= 0x7f || c == '\\') return false;
    const auto from = url.find("://");
    if (from == std::string_view::npos) return false;
    const auto authority = url.substr(from + 3, url.find_first_of("/?#", from + 3) - (from + 3));
    return authority.find_first_of("@%") == std::string_view::npos;
}

// The page plays a hit's file address as its preview, so the address gets the
// download's own guard: one it refuses (another scheme, a local name or a
// local network address) is left out, and the hit is listed without a
// preview. What passes is the address as the guard read it.
std::string preview_address(const std::string& url) {
    if (!read_alike_by_the_web_view(url)) return "";
    auto address = parse_web_address(url);
    if (!address || validate_online_audio_url(address.value())) return "";
    return address.value().text;
}

} // namespace

Outcome<OnlineAudioPage> search_online_audio(const OnlineAudioSearchRequest& request) {
    auto category = openverse_category(request.category);
    if (!category) return fail(category.error());
    std::string query = trimmed(request.query);
    if (query.empty()) query = category.value().defaultQuery;
    const std::uint32_t page = std::clamp<std::uint32_t>(request.page, 1, 100);
    const std::uint32_t pageSize = std::clamp<std::uint32_t>(request.pageSize, 1, 40);
    const std::string url = service_endpoints().openverseApi + "/v1/audio/?q=" + form_encode(query) +
                            "&category=" + form_encode(category.value().apiCategory) +
                            "&license=" + form_encode("cc0,pdm,by") + "&page=" + std::to_string(page) +
                            "&page_size=" + std::to_string(pageSize);

    auto client = build_http_client();
    if (!client) return fail(client.error());
    auto token = openverse_access_token(client.value(), request.clientId, request.clientSecret);
    if (!token) return fail(token.error());
    auto reply = openverse_get(client.value(), url, "Openverse search", token.value());
    if (!reply) return fail(reply.error());

    OnlineAudioPage result;
    result.page = request.page;
    const Json& doc = reply.value();
    if (!doc.is_object()) return result;
    if (auto results = doc.find("results"); results != doc.end() && results->is_array())
        for (const auto& entry : *results) {
            if (result.items.size() >= pageSize) break; // a page holds no more than was asked for
            if (auto item = openverse_audio_item(entry, request.category)) {
                item->audioUrl = preview_address(item->audioUrl);
                result.items.push_back(std::move(*item));
            }
        }
    if (auto it = doc.find("result_count"); it != doc.end()) result.resultCount = json_unsigned(*it).value_or(0);
    if (auto it = doc.find("page_count"); it != doc.end()) result.pageCount = json_unsigned(*it).value_or(0);
    if (auto it = doc.find("page"); it != doc.end())
        if (auto p = json_unsigned(*it)) result.page = *p;
    return result;
}

} // namespace vr::services

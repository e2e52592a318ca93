#include "services/web_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "services/reply_text.hpp"

namespace vr::services {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

std::string part(CURLU* u, CURLUPart which, unsigned int flags = 0) {
    char* text = nullptr;
    if (curl_url_get(u, which, &text, flags) != CURLUE_OK || !text) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

Outcome<WebAddress> read_parts(CURLU* u) {
    WebAddress address;
    address.text = part(u, CURLUPART_URL);
    address.scheme = part(u, CURLUPART_SCHEME);
    for (auto& c : address.scheme)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    address.host = part(u, CURLUPART_HOST);
    address.port = part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    address.path = part(u, CURLUPART_PATH);
    if (address.path.empty()) address.path = "/";
    return address;
}

std::string lower_ascii(std::string_view text) {
    std::string out(text);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Whether `name` can be an address's scheme: letters, digits, "+", "-" and ".".
bool is_scheme(std::string_view name) {
    return !name.empty() &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+-.") == std::string_view::npos;
}

std::string bare_host(std::string_view host) {
    std::string h(host);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (auto zone = h.find('%'); zone != std::string::npos) h.resize(zone);
    while (h.size() > 1 && h.back() == '.') h.pop_back();
    return h;
}

// 0/8 (this network), 10/8, 100.64/10 (shared), 127/8, 169.254/16, 172.16/12,
// 192.168/16, 198.18/15 (benchmarking), 224/4 (multicast) and 240/4
// (reserved, the broadcast address with it).
bool local_ipv4(std::uint32_t a) {
    auto in = [a](std::uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000u, 8) || in(0x0A000000u, 8) || in(0x64400000u, 10) || in(0x7F000000u, 8) ||
           in(0xA9FE0000u, 16) || in(0xAC100000u, 12) || in(0xC0A80000u, 16) || in(0xC6120000u, 15) ||
           in(0xE0000000u, 4) || in(0xF0000000u, 4);
}

std::optional<std::uint32_t> ipv4_literal(const std::string& host) {
    if (host.empty() || host.find_first_not_of("0123456789abcdefABCDEFxX.") != std::string::npos) return std::nullopt;
    in_addr v4{};
    if (inet_aton(host.c_str(), &v4) == 0) return std::nullopt;
    return ntohl(v4.s_addr);
}

std::optional<in6_addr> ipv6_literal(const std::string& host) {
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return std::nullopt;
    return v6;
}

std::uint32_t ipv4_at(const unsigned char* b) {
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

bool bytes_zero(const unsigned char* b, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (b[i] != 0) return false;
    return true;
}

// The IPv4 address inside an IPv4-mapped IPv6 address (::ffff:a.b.c.d).
std::optional<std::uint32_t> mapped_ipv4(const in6_addr& v6) {
    const unsigned char* b = v6.s6_addr;
    if (!bytes_zero(b, 0, 10) || b[10] != 0xff || b[11] != 0xff) return std::nullopt;
    return ipv4_at(b + 12);
}

// An IPv6 address that stands for an IPv4 one somewhere else, judged by that
// IPv4 address: the NAT64 well-known prefix 64:ff9b::/96, and the local-use
// prefix 64:ff9b:1::/48 in its /96 layout. Nothing when it is none of them.
std::optional<std::uint32_t> translated_ipv4(const in6_addr& v6) {
    const unsigned char* b = v6.s6_addr;
    static const unsigned char wellKnown[4] = {0x00, 0x64, 0xff, 0x9b};
    if (std::memcmp(b, wellKnown, 4) != 0) return std::nullopt;
    if (bytes_zero(b, 4, 12)) return ipv4_at(b + 12);
    if (b[4] == 0x00 && b[5] == 0x01 && bytes_zero(b, 6, 12)) return ipv4_at(b + 12);
    return std::nullopt;
}

// IPv6 ranges that never name a public service: ::/96 (IPv4-compatible, ::
// and ::1 with it), ::ffff:0:0/96 (IPv4-translated), the local-use NAT64
// prefix 64:ff9b:1::/48 in any layout but /96 (whose IPv4 address cannot be
// read for sure), fc00::/7 (unique local), fe80::/10 (link-local), fec0::/10
// (site-local) and ff00::/8 (multicast).
bool local_ipv6_range(const in6_addr& v6) {
    const unsigned char* b = v6.s6_addr;
    if (bytes_zero(b, 0, 12)) return true;
    if (bytes_zero(b, 0, 8) && b[8] == 0xff && b[9] == 0xff && b[10] == 0 && b[11] == 0) return true;
    static const unsigned char localUse[6] = {0x00, 0x64, 0xff, 0x9b, 0x00, 0x01};
    if (std::memcmp(b, localUse, 6) == 0) return true;
    if ((b[0] & 0xFE) == 0xFC) return true;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return true;
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return true;
    return b[0] == 0xFF;
}

std::mutex g_test_mutex;
std::vector<std::string> g_test_origins;
std::optional<std::string> g_certificate_file;
std::vector<std::string> g_name_answers;

} // namespace

Outcome<WebAddress> parse_web_address(std::string_view text) {
    UrlHandle u(curl_url());
    if (!u) return fail("out of memory");
    std::string owned(text);
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    return read_parts(u.get());
}

Outcome<WebAddress> resolve_web_address(const WebAddress& base, std::string_view location) {
    UrlHandle u(curl_url());
    if (!u) return fail("out of memory");
    if (curl_url_set(u.get(), CURLUPART_URL, base.text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return fail("invalid base address");
    std::string owned(location);
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, owned.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return fail(curl_url_strerror(rc));
    return read_parts(u.get());
}

namespace {

// A text the parser does not read as this program would send it, cut by
// hand: all from the start of its authority through its last "@" goes, as
// what precedes an "@" may be a user name and password holding "/", "?",
// "#" or "@" themselves; then its fragment, which never reaches a server.
// The authority follows the scheme's ":" and any run of slashes or
// backslashes, or the text's own leading run when it has no scheme. A path
// holding "@" loses more than it needs to.
std::string without_user_by_hand(std::string_view text) {
    std::size_t start = 0;
    const std::size_t colon = text.find(':');
    const bool hasScheme = colon != std::string_view::npos && colon + 1 < text.size() &&
                           (text[colon + 1] == '/' || text[colon + 1] == '\\') && is_scheme(text.substr(0, colon));
    if (hasScheme) start = colon + 1;
    start = std::min(text.find_first_not_of("/\\", start), text.size());
    std::string out(text);
    if (const std::size_t at = text.rfind('@'); at != std::string_view::npos && at >= start)
        out.erase(start, at + 1 - start);
    if (const std::size_t fragment = out.find('#', start); fragment != std::string::npos) out.resize(fragment);
    return out;
}

} // namespace

std::string address_for_text(std::string_view text) {
    // A user name and password never reach a text, nor does a fragment; the
    // rest is cut as a reply's quote is, whether the parser reads the
    // address or not. Where the parser leaves an "@" outside the user part
    // it read, the text may hold one that it reads otherwise (a password
    // with "#", "/" or "?" makes the user name a host and the password a
    // port): such a text is cut by hand.
    UrlHandle u(curl_url());
    if (u && curl_url_set(u.get(), CURLUPART_URL, std::string(text).c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        curl_url_set(u.get(), CURLUPART_USER, nullptr, 0);
        curl_url_set(u.get(), CURLUPART_PASSWORD, nullptr, 0);
        const std::string cleaned = part(u.get(), CURLUPART_URL);
        if (!cleaned.empty() && cleaned.find('@') == std::string::npos) {
            curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
            return utf8_prefix(part(u.get(), CURLUPART_URL), kQuotedReplyCharacters);
        }
    }
    return utf8_prefix(without_user_by_hand(text), kQuotedReplyCharacters);
}

Outcome<ProxyAddress> read_proxy_address(std::string_view written) {
    // A scheme is written when letters, digits, "+", "-" or "." end in ":/";
    // anything else is a host with an HTTP proxy, as the library reads it.
    const std::size_t colon = written.find(':');
    const bool hasScheme = colon != std::string_view::npos && colon + 1 < written.size() && written[colon + 1] == '/' &&
                           is_scheme(written.substr(0, colon));
    const std::string text = hasScheme ? std::string(written) : "http://" + std::string(written);
    UrlHandle u(curl_url());
    if (!u) return fail("out of memory");
    CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
    if (rc != CURLUE_OK) return fail(std::string("the proxy address cannot be read: ") + curl_url_strerror(rc));

    ProxyAddress proxy;
    const std::string scheme = lower_ascii(part(u.get(), CURLUPART_SCHEME));
    if (scheme == "http") proxy.kind = ProxyKind::http;
    else if (scheme == "https") proxy.kind = ProxyKind::https;
    else if (scheme == "socks" || scheme == "socks4" || scheme == "socks4a") proxy.kind = ProxyKind::socks4a;
    else if (scheme == "socks5" || scheme == "socks5h") proxy.kind = ProxyKind::socks5h;
    else
        return fail("the proxy scheme \"" + utf8_prefix(scheme, 40) +
                    "\" is not supported (http, https, socks, socks4, socks4a, socks5 or socks5h)");

    proxy.host = part(u.get(), CURLUPART_HOST);
    if (proxy.host.empty() || proxy.host == "[]") return fail("the proxy address names no host");
    if (std::string zone = part(u.get(), CURLUPART_ZONEID); !zone.empty() && proxy.host.back() == ']')
        proxy.host.insert(proxy.host.size() - 1, "%25" + zone);
    const std::string port = part(u.get(), CURLUPART_PORT);
    proxy.port = port.empty() ? (proxy.kind == ProxyKind::https ? 443u : 1080u) : unsigned(std::stoul(port));

    for (auto [which, into] : {std::pair{CURLUPART_USER, &proxy.user}, std::pair{CURLUPART_PASSWORD, &proxy.password}}) {
        char* value = nullptr;
        rc = curl_url_get(u.get(), which, &value, CURLU_URLDECODE);
        if (rc == CURLUE_OK && value) *into = std::string(value);
        curl_free(value);
        if (rc != CURLUE_OK && rc != CURLUE_NO_USER && rc != CURLUE_NO_PASSWORD)
            return fail(std::string("the proxy's user name or password cannot be read: ") + curl_url_strerror(rc));
    }
    return proxy;
}

std::string comparable_host(std::string_view host) { return lower_ascii(bare_host(host)); }

bool is_localhost_name(std::string_view host) {
    std::string h = comparable_host(host);
    return h == "localhost" || (h.size() > 10 && h.ends_with(".localhost"));
}

bool same_web_origin(const WebAddress& a, const WebAddress& b) {
    return a.scheme == b.scheme && lower_ascii(a.host) == lower_ascii(b.host) && a.port == b.port;
}

bool is_loopback_host(std::string_view host) {
    if (is_localhost_name(host)) return true;
    std::string h = bare_host(host);
    if (auto v4 = ipv4_literal(h)) return (*v4 >> 24) == 127;
    if (auto v6 = ipv6_literal(h)) {
        if (IN6_IS_ADDR_LOOPBACK(&*v6)) return true;
        if (auto mapped = mapped_ipv4(*v6)) return (*mapped >> 24) == 127;
    }
    return false;
}

bool is_local_ip_literal(std::string_view host) {
    std::string h = bare_host(host);
    if (auto v4 = ipv4_literal(h)) return local_ipv4(*v4);
    if (auto v6 = ipv6_literal(h)) {
        if (auto inner = mapped_ipv4(*v6)) return local_ipv4(*inner);
        if (auto inner = translated_ipv4(*v6)) return local_ipv4(*inner);
        return local_ipv6_range(*v6);
    }
    return false;
}

void allow_local_origins_for_tests(std::vector<std::string> origins) {
    std::lock_guard lock(g_test_mutex);
    g_test_origins = std::move(origins);
}

bool local_origin_allowed_for_tests(const WebAddress& address) {
    std::lock_guard lock(g_test_mutex);
    const std::string origin = address.host + ":" + address.port;
    for (const auto& allowed : g_test_origins)
        if (allowed == origin) return true;
    return false;
}

void set_test_certificate_file(std::optional<std::string> file) {
    std::lock_guard lock(g_test_mutex);
    g_certificate_file = std::move(file);
}

std::optional<std::string> test_certificate_file() {
    std::lock_guard lock(g_test_mutex);
    return g_certificate_file;
}

void set_test_name_answers(std::vector<std::string> entries) {
    std::lock_guard lock(g_test_mutex);
    g_name_answers = std::move(entries);
}

std::vector<std::string> test_name_answers() {
    std::lock_guard lock(g_test_mutex);
    return g_name_answers;
}

} // namespace vr::services

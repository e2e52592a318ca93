/*
 * Sends HTTP requests through libcurl one hop at a time: `send` runs the hop policy on each
 * address, picks the proxy from the environment, then resets one reused easy handle and points its
 * header, body, progress and socket callbacks at a per-hop `Transfer` that they all fill in. After
 * each transfer, `send` reads that `Transfer` to tell apart a callback's own failure, a refused
 * local connection, a time-out, a cancellation or a slow body. A 3xx reply with a Location ends
 * its transfer early, and `send` follows it itself, rewriting the method and dropping credentials
 * as the redirection requires. State shared across clients is the one-time libcurl setup and the
 * test time scale, which `build` reads under a mutex. The no_proxy matching and the form and path
 * encoders are plain text functions beside it.
 */
#include "services/http_client.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include <curl/curl.h>

#include "services/request_cancel.hpp"
#include "storage/error_text.hpp"

namespace vr::services {

namespace {

using Clock = std::chrono::steady_clock;

// libcurl needs its global setup before any easy handle is created, and call_once runs it once
// even when clients are built on several threads.
void init_library_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Folds only A–Z, which is enough for header names: "Content-Length" equals "content-length",
// while bytes outside ASCII compare unchanged.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Header lines come from libcurl with their CRLF, so trimming is what lets the blank line ending a
// header block read as empty.
std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// Only the first header of that name counts; later duplicates are never seen.
std::optional<std::string> find_header(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return h.value;
    return std::nullopt;
}

// Only these five codes are followed; 300 or 304, for example, reach the caller as ordinary
// replies.
bool is_redirect_status(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A proxy, as the address and port a socket to it connects to.
struct ProxyEndpoint {
    std::string ip;
    unsigned port = 0;
};

// `build` reads g_time_scale under this mutex, so clients built before a change keep the limits
// they were scaled with.
std::mutex g_scale_mutex;
double g_time_scale = 1.0;

// A limit of zero or less means no limit and stays as it is, and a positive limit never scales
// below 1 ms, so scaling cannot switch a limit off. Example: 60000 ms × 0.001 gives 60 ms, and 500
// ms × 0.001 gives 0.5, which truncates to 0 and is raised to 1.
std::chrono::milliseconds scaled(std::chrono::milliseconds limit, double factor) {
    if (limit.count() <= 0 || factor == 1.0) return limit;
    return std::chrono::milliseconds(std::max<long long>(1, static_cast<long long>(double(limit.count()) * factor)));
}

// The state of one request while libcurl runs it.
struct Transfer {
    // Points at the client's options_; a Transfer lives only on send's stack for one hop, so the
    // pointer has to outlive only curl_easy_perform.
    const HttpClientOptions* options = nullptr;
    std::FILE* sink = nullptr;
    std::string body;
    Clock::time_point start = Clock::now(); // of the whole request, not the hop
    Clock::time_point headersAt{};
    Clock::time_point lastByteAt{};
    Clock::time_point rateFrom{};  // the current rate window began
    std::uint64_t rateBytes = 0;   // bytes when it began
    bool checkConnected = false;   // refuse sockets to local addresses
    std::vector<ProxyEndpoint> proxy; // except this hop's proxy
    std::string refusedConnection; // the local address a socket was refused for
    // Set when the final header block ends; it moves on_progress from the reply limit to the body,
    // stall and rate limits, and tells send whether a failure happened in the body.
    bool headersDone = false;
    bool redirect = false;
    bool timedOut = false;
    bool tooSlow = false;
    std::string cancelled; // the cancellation's text, once the switch ended the transfer
    // Overwritten by every status line, so an interim 1xx gives way to the final status.
    long status = 0;
    std::vector<HttpHeader> headers;
    // Counts every body byte of the hop, including those written to the sink, and is checked
    // against maxBodyBytes.
    std::uint64_t bytes = 0;
    HttpFailure failure = HttpFailure::none;
    std::string failureText;
};

// libcurl calls this once per header line, status lines and the closing blank line included.
// Returning anything but n (0 here) makes libcurl abort the transfer, which is how a redirection
// or an oversized declared body is stopped.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    std::string_view line(data, n);
    // Each status line begins a new block (after a 100 Continue, say), so earlier headers are
    // dropped. The status is the three characters after the first space: "HTTP/1.1 404 Not Found"
    // gives 404, and a line with no space gives 0.
    if (line.starts_with("HTTP/")) {
        t->headers.clear();
        auto space = line.find(' ');
        t->status = space == std::string_view::npos ? 0 : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
        return n;
    }
    if (trim_ascii(line).empty()) {
        if (t->status >= 100 && t->status < 200) return n; // an interim reply; the real one follows
        // Only the final block marks the headers done, and the body, stall and rate clocks all
        // start from this moment.
        t->headersDone = true;
        t->headersAt = t->lastByteAt = t->rateFrom = Clock::now();
        // A 3xx without a Location is not followed; it becomes the reply the caller sees.
        t->redirect = is_redirect_status(t->status) && find_header(t->headers, "location").has_value();
        // A redirection's own body is not wanted: the transfer ends with its
        // headers, so a body that trickles on holds nothing.
        if (t->redirect) return 0;
        // The declared length is trusted only for an unencoded body; with compression, libcurl
        // hands on_body decoded bytes, which a Content-Length of compressed bytes would not count.
        auto length = find_header(t->headers, "content-length");
        auto encoding = find_header(t->headers, "content-encoding");
        bool plain = !encoding || iequals(trim_ascii(*encoding), "identity");
        if (length && plain) {
            errno = 0;
            char* end = nullptr;
            unsigned long long declared = std::strtoull(length->c_str(), &end, 10);
            // The whole value must be digits and must fit. "12abc" or an overflow (ERANGE) skips
            // this check, and on_body's running count still applies. Example: with the default
            // 104857600 limit, "Content-Length: 200000000" fails before any body byte is read.
            if (errno == 0 && end && *end == '\0' && declared > t->options->maxBodyBytes) {
                t->failure = HttpFailure::declared_too_large;
                t->failureText = "the reply declares " + std::to_string(declared) + " bytes";
                return 0;
            }
        }
        return n;
    }
    // A line with no colon is dropped; name and value are both trimmed.
    auto colon = line.find(':');
    if (colon != std::string_view::npos)
        t->headers.push_back({std::string(trim_ascii(line.substr(0, colon))), std::string(trim_ascii(line.substr(colon + 1)))});
    return n;
}

// Receives body chunks, decoded when compression was offered; returning 0 aborts the transfer.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    t->lastByteAt = Clock::now();
    t->bytes += n;
    // The limit is checked before storing, so the chunk that crosses it is neither kept nor
    // written, and a file sink never holds more than the limit.
    if (t->bytes > t->options->maxBodyBytes) {
        t->failure = HttpFailure::body_too_large;
        t->failureText = "the body exceeds " + std::to_string(t->options->maxBodyBytes) + " bytes";
        return 0;
    }
    if (t->sink) {
        // A short write is a failure, and the errno that fwrite left gives the text.
        if (std::fwrite(data, 1, n, t->sink) != n) {
            t->failure = HttpFailure::sink;
            t->failureText = storage::errno_to_string(errno);
            return 0;
        }
    } else {
        t->body.append(data, n);
    }
    return n;
}

// libcurl calls this regularly during the transfer, while connecting and waiting for the reply
// too, so cancellation and every time limit are enforced here. A nonzero return aborts the
// transfer, and send reads the flag set here to choose its text.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // Checked first, so a cancellation wins when a limit has also run out.
    if (auto cancelled = requests_cancelled()) {
        t->cancelled = std::move(*cancelled);
        return 1;
    }
    const HttpClientOptions& o = *t->options;
    auto now = Clock::now();
    // The reply and total limits count from the request's start, which send copies into every hop,
    // so redirections share them. The body and stall limits apply only after the headers, and only
    // when positive.
    const bool late = (o.totalTimeout.count() > 0 && now - t->start > o.totalTimeout) ||
                      (!t->headersDone && now - t->start > o.replyTimeout) ||
                      (t->headersDone && o.bodyTimeout.count() > 0 && now - t->headersAt > o.bodyTimeout) ||
                      (t->headersDone && o.stallTimeout.count() > 0 && now - t->lastByteAt > o.stallTimeout);
    if (late) {
        t->timedOut = true;
        return 1;
    }
    // The rate is judged once per full window. Example: with a 1000 B/s minimum and a 60000 ms
    // window, at least 60000 new bytes must have come when the window closes; if they did, a new
    // window starts from the current count.
    if (t->headersDone && o.minimumBytesPerSecond > 0 && now - t->rateFrom >= o.rateWindow) {
        const auto windowMs = std::chrono::duration_cast<std::chrono::milliseconds>(now - t->rateFrom).count();
        const double wanted = double(o.minimumBytesPerSecond) * double(windowMs) / 1000.0;
        if (double(t->bytes - t->rateBytes) < wanted) {
            t->tooSlow = true;
            return 1;
        }
        t->rateFrom = now;
        t->rateBytes = t->bytes;
    }
    return 0;
}

// The address and port a socket is about to connect to, as text.
std::optional<std::pair<std::string, unsigned>> socket_address(const sockaddr* a) {
    // Any family other than IPv4 or IPv6 gives nothing, and open_socket refuses it; the port is
    // turned from network order.
    char text[INET6_ADDRSTRLEN] = {0};
    if (a->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(a);
        if (!inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) return std::nullopt;
        return std::pair{std::string(text), unsigned(ntohs(in->sin_port))};
    }
    if (a->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
        if (!inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text)) return std::nullopt;
        return std::pair{std::string(text), unsigned(ntohs(in6->sin6_port))};
    }
    return std::nullopt;
}

// Every connection a hop opens is checked here, after name resolution: a
// public name that resolves to a local address is refused like a literal.
// A proxy the user named may be local; when the hop goes through it, the
// connection to it is let through, and the proxy resolves the name itself.
curl_socket_t open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    if (t->checkConnected) {
        auto connected = socket_address(&address->addr);
        if (!connected) {
            t->refusedConnection = "a socket that is not IP";
            return CURL_SOCKET_BAD;
        }
        const auto& [ip, port] = *connected;
        // Both address and port must match, so another service on the proxy's host is still
        // refused.
        const bool toProxy = std::any_of(t->proxy.begin(), t->proxy.end(), [&](const ProxyEndpoint& p) {
            return p.ip == ip && p.port == port;
        });
        if (is_local_ip_literal(ip) && !toProxy) {
            t->refusedConnection = ip;
            return CURL_SOCKET_BAD;
        }
    }
    // SOCK_CLOEXEC keeps the socket out of child processes. A CURL_SOCKET_BAD above fails only
    // that address, and libcurl may go on to another address of the host, which is why send
    // reports refusedConnection only when no reply came.
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

// The addresses a proxy's host leads to, resolved here as libcurl will
// resolve them, each with the proxy's port: only that port of the address is
// the proxy.
std::vector<ProxyEndpoint> proxy_endpoints(const ProxyAddress& proxy) {
    std::vector<ProxyEndpoint> out;
    std::string host = proxy.host;
    // Brackets around an IPv6 literal are removed and an encoded zone "%25" is turned into "%", as
    // getaddrinfo expects. A failed lookup gives an empty list, so the connection to a local proxy
    // is then refused like any other.
    if (host.size() >= 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    if (auto zone = host.find("%25"); zone != std::string::npos) host.replace(zone, 3, "%");
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0) return out;
    for (addrinfo* a = found; a; a = a->ai_next)
        if (auto connected = socket_address(a->ai_addr)) out.push_back({connected->first, proxy.port});
    ::freeaddrinfo(found);
    return out;
}

// The proxy as libcurl is given it: the scheme of its kind, which agrees with
// the type set beside it, the host and the port; the user name and password
// go apart, so that no text of the library's that quotes the proxy holds them.
std::string proxy_for_library(const ProxyAddress& proxy) {
    const char* scheme = proxy.kind == ProxyKind::https     ? "https://"
                         : proxy.kind == ProxyKind::socks4a ? "socks4a://"
                         : proxy.kind == ProxyKind::socks5h ? "socks5h://"
                                                            : "http://";
    return scheme + proxy.host + ":" + std::to_string(proxy.port);
}

// Agrees with the scheme proxy_for_library writes; the socks4a and socks5h types let the proxy
// resolve host names.
long proxy_type(ProxyKind kind) {
    switch (kind) {
    case ProxyKind::https: return CURLPROXY_HTTPS;
    case ProxyKind::socks4a: return CURLPROXY_SOCKS4A;
    case ProxyKind::socks5h: return CURLPROXY_SOCKS5_HOSTNAME;
    case ProxyKind::http: break;
    }
    return CURLPROXY_HTTP;
}

// The first variable in list order that is set and not empty wins; an empty one counts as unset.
std::optional<ProxySetting> environment_value(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = std::getenv(name); value && *value) return ProxySetting{name, value};
    return std::nullopt;
}

// The address as bytes (4 or 16), when the text is an IP literal.
std::optional<std::vector<unsigned char>> ip_bytes(const std::string& text) {
    in_addr v4{};
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        const auto* b = reinterpret_cast<const unsigned char*>(&v4.s_addr);
        return std::vector<unsigned char>(b, b + 4);
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1) return std::vector<unsigned char>(v6.s6_addr, v6.s6_addr + 16);
    return std::nullopt;
}

// One entry of no_proxy against a host (both bare, lower case).
bool no_proxy_entry_matches(std::string entry, const std::string& host) {
    // An entry like "[::1]/128" becomes "::1/128" before it is compared.
    if (entry.size() >= 2 && entry.front() == '[') {
        auto close = entry.find(']');
        if (close != std::string::npos) entry = entry.substr(1, close - 1) + entry.substr(close + 1);
    }
    // An IP host is matched only by IP entries, and a name entry never matches an IP host.
    if (auto hostIp = ip_bytes(host)) {
        unsigned bits = unsigned(hostIp->size() * 8);
        if (auto slash = entry.find('/'); slash != std::string::npos) {
            char* end = nullptr;
            bits = unsigned(std::strtoul(entry.c_str() + slash + 1, &end, 10));
            if (!end || *end != '\0' || slash + 1 == entry.size()) return false;
            entry.resize(slash);
        }
        auto net = ip_bytes(entry);
        if (!net || net->size() != hostIp->size() || bits > hostIp->size() * 8) return false;
        for (unsigned i = 0; i < bits; ++i) {
            const unsigned mask = 0x80u >> (i % 8);
            if (((*net)[i / 8] & mask) != ((*hostIp)[i / 8] & mask)) return false;
        }
        return true;
    }
    while (!entry.empty() && entry.front() == '.') entry.erase(entry.begin());
    while (entry.size() > 1 && entry.back() == '.') entry.pop_back();
    // Leading dots are dropped, so ".example.com" and "example.com" both match the name and its
    // subdomains; "badexample.com" does not match, because the suffix must begin with a dot.
    if (entry.empty()) return false;
    return host == entry || (host.size() > entry.size() && host.ends_with("." + entry));
}

// Entries are separated by commas, spaces or tabs, runs of separators give empty entries that are
// skipped, and "*" sends every host direct.
bool no_proxy_matches(const std::string& list, const std::string& host) {
    std::size_t at = 0;
    while (at < list.size()) {
        std::size_t end = list.find_first_of(", \t", at);
        if (end == std::string::npos) end = list.size();
        std::string entry = comparable_host(list.substr(at, end - at));
        at = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (no_proxy_entry_matches(entry, host)) return true;
    }
    return false;
}

// These headers make a request carry a secret, and they are dropped on a redirection to another
// origin.
bool is_credential_header(const HttpHeader& h) {
    return iequals(h.name, "authorization") || iequals(h.name, "cookie") || iequals(h.name, "proxy-authorization");
}

// Let unique_ptr free the easy handle and the header lists on every return path of send.
struct EasyDeleter {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

std::string for_url(const std::string& url) { return " for url (" + address_for_text(url) + ")"; }

HttpReply failed(HttpFailure kind, std::string text) {
    HttpReply reply;
    reply.failure = kind;
    reply.error = std::move(text);
    return reply;
}

// Sets the refusal reason beside HttpFailure::refused_hop, so the caller can tell a local address
// from its own check or another rule.
HttpReply refused_by(HopRefusal why, std::string text) {
    HttpReply reply = failed(HttpFailure::refused_hop, std::move(text));
    reply.refusal = why;
    return reply;
}

} // namespace

std::optional<std::string> HttpReply::header(std::string_view name) const { return find_header(headers, name); }

void scale_time_limits_for_tests(double factor) {
    std::lock_guard lock(g_scale_mutex);
    // A factor of zero or less resets scaling to 1.
    g_time_scale = factor > 0 ? factor : 1.0;
}

// Bytes below 0x20 and DEL are refused; a CR or LF in a name or value could otherwise end the
// header and start another. The text names the header but never quotes its value.
std::optional<std::string> header_refusal(const HttpHeader& header) {
    auto control = [](std::string_view text) {
        return std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
    };
    if (control(header.name) || header.name.empty()) return "a header name is empty or holds a control character";
    if (control(header.value)) return "the value of the header " + header.name + " holds a control character";
    return std::nullopt;
}

// A loopback host never goes through a proxy. For http only the lower-case http_proxy is read, and
// no_proxy is compared with the host in its comparable form.
std::optional<ProxySetting> environment_proxy_for(const WebAddress& address) {
    if (is_loopback_host(address.host)) return std::nullopt;
    std::optional<ProxySetting> proxy =
        address.scheme == "https" ? environment_value({"https_proxy", "HTTPS_PROXY"}) : environment_value({"http_proxy"});
    if (!proxy) proxy = environment_value({"all_proxy", "ALL_PROXY"});
    if (!proxy) return std::nullopt;
    if (auto noProxy = environment_value({"no_proxy", "NO_PROXY"}))
        if (no_proxy_matches(noProxy->value, comparable_host(address.host))) return std::nullopt;
    return proxy;
}

// The time scale is applied before the checks, so the positive reply limit required below is a
// scaled one. A service address that does not parse is skipped without failing the build.
Outcome<HttpClient> HttpClient::build(HttpClientOptions options) {
    init_library_once();
    {
        std::lock_guard lock(g_scale_mutex);
        for (auto* limit : {&options.replyTimeout, &options.bodyTimeout, &options.stallTimeout, &options.totalTimeout,
                            &options.rateWindow})
            *limit = scaled(*limit, g_time_scale);
    }
    // on_progress always applies the reply limit before the headers, and send uses what remains of
    // it as the connect limit, so it must be positive.
    if (options.replyTimeout.count() <= 0) return fail("builder error: the reply time-out must be positive");
    if (options.localAddressesAllowedBecause && options.localAddressesAllowedBecause->empty())
        return fail("builder error: local addresses are allowed only with a reason");
    std::vector<WebAddress> origins;
    for (const auto& text : options.serviceAddresses)
        if (auto address = parse_web_address(text)) origins.push_back(address.value());
    return HttpClient(std::move(options), std::move(origins));
}

// The explicit allowance comes first, then the test hook, then the origins of the configured
// service addresses; anything else may not be local.
bool HttpClient::local_allowed(const WebAddress& address) const {
    if (options_.localAddressesAllowedBecause) return true;
    if (local_origin_allowed_for_tests(address)) return true;
    for (const auto& origin : serviceOrigins_)
        if (same_web_origin(origin, address)) return true;
    return false;
}

HttpReply HttpClient::send(const HttpRequest& request, std::FILE* sink) const {
    auto parsed = parse_web_address(request.url);
    if (!parsed) return failed(HttpFailure::transport, "builder error" + for_url(request.url) + ": " + parsed.error());
    WebAddress address = parsed.value();
    std::string method = request.method;
    std::string body = request.body;
    // An empty body carries no secret, so only a non-empty one limits transport and redirections.
    bool secretBody = request.bodyCarriesSecret && !request.body.empty();
    std::vector<HttpHeader> headers = request.headers;
    // Checked once before any hop; redirections only remove headers, so every later hop sends
    // headers that already passed.
    for (const auto& h : headers)
        if (auto refused = header_refusal(h)) return failed(HttpFailure::transport, "builder error" + for_url(request.url) + ": " + *refused);
    if (options_.userAgent)
        if (auto refused = header_refusal({"User-Agent", *options_.userAgent}))
            return failed(HttpFailure::transport, "builder error" + for_url(request.url) + ": " + *refused);
    const Clock::time_point start = Clock::now();
    // The test name answers go to CURLOPT_RESOLVE and are built once for every hop.
    std::vector<std::string> nameAnswers = test_name_answers();
    std::unique_ptr<curl_slist, ListDeleter> answers;
    for (const auto& entry : nameAnswers) answers.reset(curl_slist_append(answers.release(), entry.c_str()));

    // One easy handle serves every hop; curl_easy_reset clears its options per hop while libcurl
    // keeps its open connections and caches.
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return failed(HttpFailure::transport, "builder error: cannot create a transfer");
    CURL* c = easy.get();

    bool fromHttps = false; // the hop before this one was https
    // Each pass is one hop, and the loop ends only through a return.
    for (int hop = 0;; ++hop) {
        const std::string verb = hop == 0 ? "error sending request" : "error following redirect";
        if (auto cancelled = requests_cancelled())
            return failed(HttpFailure::transport, verb + for_url(address.text) + ": " + *cancelled);
        if (auto refused = web_scheme_refusal(address))
            return failed(HttpFailure::transport, verb + for_url(address.text) + ": " + *refused);
        // The caller's own check first, so that its texts name its refusals.
        if (options_.hopCheck)
            if (auto refused = options_.hopCheck(address)) return refused_by(HopRefusal::caller, *refused);
        auto refuse = [&](const std::string& reason, HopRefusal why = HopRefusal::policy) {
            return refused_by(why, verb + for_url(address.text) + ": " + reason);
        };
        if (fromHttps && address.scheme != "https")
            return refuse("a redirection from HTTPS to plain HTTP is not followed");
        // Recomputed per hop, because a redirection may have dropped the credentials or the body.
        const bool carriesSecret = secretBody || std::any_of(headers.begin(), headers.end(), is_credential_header);
        if (carriesSecret)
            if (auto refused = key_transport_refusal(address)) return refuse(*refused);
        const bool localAllowed = local_allowed(address);
        if (!localAllowed)
            if (auto refused = local_host_refusal(address)) return refuse(*refused, HopRefusal::local_address);

        // Example: replyTimeout 45000 ms, totalTimeout 30000 ms and 12000 ms spent on earlier hops
        // leave min(33000, 18000) = 18000 ms, which becomes this hop's connect limit.
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        auto left = options_.replyTimeout - elapsed;
        if (options_.totalTimeout.count() > 0) left = std::min(left, options_.totalTimeout - elapsed);
        if (left.count() <= 0)
            return failed(HttpFailure::transport, "error sending request" + for_url(address.text) + ": operation timed out");

        // The proxy is chosen here, so that the connection to it is let
        // through for the hops that go through it and for no other.
        std::optional<ProxyAddress> proxy;
        if (auto setting = environment_proxy_for(address)) {
            auto read = read_proxy_address(setting->value);
            if (!read)
                return failed(HttpFailure::transport,
                              verb + for_url(address.text) + ": the proxy in " + setting->variable + " is refused: " + read.error());
            proxy = std::move(read.value());
        }
        // An empty string given to CURLOPT_PROXY makes libcurl use no proxy even when its own
        // environment variables name one, so only the choice made here applies.
        const std::string proxyText = proxy ? proxy_for_library(*proxy) : std::string();
        Transfer t;
        t.options = &options_;
        t.sink = sink;
        t.start = start;
        // Refusing by connected address is needed only when this hop may not be local; an allowed
        // hop connects anywhere.
        t.checkConnected = !localAllowed;
        if (proxy) t.proxy = proxy_endpoints(*proxy);
        // libcurl writes its message here during perform; the buffer lives for one hop.
        char errbuf[CURL_ERROR_SIZE] = {0};

        // "Expect:" with no value stops libcurl from adding Expect: 100-continue. "Name;" is
        // libcurl's way to send a header with an empty value, since "Name:" would remove the
        // header.
        std::unique_ptr<curl_slist, ListDeleter> list(curl_slist_append(nullptr, "Expect:"));
        for (const auto& h : headers) {
            std::string line = h.name + ": " + h.value;
            if (h.value.empty()) line = h.name + ";";
            list.reset(curl_slist_append(list.release(), line.c_str()));
        }

        // The reset drops the previous hop's callback data, which pointed at a Transfer that no
        // longer exists, before this hop's are set.
        curl_easy_reset(c);
        curl_easy_setopt(c, CURLOPT_URL, address.text.c_str());
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirections are followed by this loop, so every hop passes the policy checks above.
        curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
        // libcurl bounds only the connection here; every later limit is enforced in on_progress.
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left.count()));
        curl_easy_setopt(c, CURLOPT_PROXY, proxyText.c_str());
        if (proxy) {
            curl_easy_setopt(c, CURLOPT_PROXYTYPE, proxy_type(proxy->kind));
            if (proxy->user) curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxy->user->c_str());
            if (proxy->password) curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxy->password->c_str());
        }
        // An empty list makes libcurl ignore its own no_proxy handling, so that choice stays with
        // environment_proxy_for.
        curl_easy_setopt(c, CURLOPT_NOPROXY, "");
        if (answers) curl_easy_setopt(c, CURLOPT_RESOLVE, answers.get());
        curl_easy_setopt(c, CURLOPT_OPENSOCKETFUNCTION, open_socket);
        curl_easy_setopt(c, CURLOPT_OPENSOCKETDATA, &t);
        if (options_.userAgent) curl_easy_setopt(c, CURLOPT_USERAGENT, options_.userAgent->c_str());
        // An empty string makes libcurl offer every encoding it supports and decode the body
        // before on_body sees it.
        if (options_.acceptCompressed) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "");
        if (auto ca = test_certificate_file()) curl_easy_setopt(c, CURLOPT_CAINFO, ca->c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
        // What a proxy answers to CONNECT is not the reply: only the
        // service's own headers count (its status, a redirection, a length).
        curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
        if (method == "GET") {
            curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
        } else {
            // Any method other than GET sends the body as POST data, with the verb replaced unless
            // it is POST. POSTFIELDS does not copy, so `body` must outlive the perform, which it
            // does as a local of send.
            if (method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
            curl_easy_setopt(c, CURLOPT_POST, 1L);
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        }

        // Blocks until the hop ends; every callback runs on this thread, inside this call.
        CURLcode rc = curl_easy_perform(c);
        // A callback's own failure aborts the transfer with a curl error, so it is checked before
        // rc.
        if (t.failure != HttpFailure::none) return failed(t.failure, t.failureText + for_url(address.text));
        if (rc != CURLE_OK && !t.redirect) { // a redirection ends the transfer itself
            // No reply came, and an address of the host was refused: that is
            // the cause. Once a reply has come, a refused other address is not.
            if (!t.headersDone && !t.refusedConnection.empty())
                return refuse("the host name resolves to a local network address (" + t.refusedConnection + ")",
                              HopRefusal::local_address);
            // Precedence: cancellation, then any time-out, then the rate, then libcurl's buffer
            // text, then its generic text for rc.
            std::string reason = !t.cancelled.empty()                          ? t.cancelled
                                 : t.timedOut || rc == CURLE_OPERATION_TIMEDOUT ? "operation timed out"
                                 : t.tooSlow ? "the transfer fell below " + std::to_string(options_.minimumBytesPerSecond) +
                                                   " bytes per second"
                                 : errbuf[0] ? std::string(errbuf)
                                             : std::string(curl_easy_strerror(rc));
            // Once the headers came, the failure belongs to the body, which lets callers tell
            // body_read from a reply that never began.
            if (t.headersDone)
                return failed(HttpFailure::body_read, "request or response body error" + for_url(address.text) + ": " + reason);
            return failed(HttpFailure::transport, "error sending request" + for_url(address.text) + ": " + reason);
        }

        if (t.redirect) {
            // `hop` counts the hops already made, so with maxRedirects 10 the redirect met on hop
            // 10 fails and at most 10 redirections are followed.
            if (hop >= options_.maxRedirects)
                return failed(HttpFailure::transport, "error following redirect" + for_url(address.text) + ": too many redirects");
            // The Location header exists, because on_header sets redirect only with it; a relative
            // value resolves against the current address.
            auto next = resolve_web_address(address, *find_header(t.headers, "location"));
            if (!next) return failed(HttpFailure::transport, "error following redirect" + for_url(address.text) + ": " + next.error());
            // A 303 always becomes a GET, and a 301 or 302 does only after a POST; 307 and 308
            // keep the method, the body and its secret.
            if (t.status == 303 || ((t.status == 301 || t.status == 302) && method == "POST")) {
                method = "GET";
                body.clear();
                secretBody = false;
                std::erase_if(headers, [](const HttpHeader& h) {
                    return iequals(h.name, "content-type") || iequals(h.name, "content-length");
                });
            }
            // A secret body that survived the method rule (a 307 or 308) is never carried to
            // another origin; otherwise the credential headers are dropped and the hop goes on.
            if (!same_web_origin(address, next.value())) {
                if (secretBody)
                    return refused_by(HopRefusal::policy,
                                      "error following redirect" + for_url(next.value().text) +
                                          ": the request carries a secret and is not sent again to another origin");
                std::erase_if(headers, is_credential_header);
            }
            // Remembers whether this hop was https, so the next pass can refuse a downgrade.
            fromHttps = address.scheme == "https";
            address = next.value();
            continue;
        }

        // A final reply of any status returns as ok; success() is what tests for 2xx.
        HttpReply reply;
        reply.status = t.status;
        reply.url = address.text;
        reply.headers = std::move(t.headers);
        reply.body = std::move(t.body);
        reply.bodyBytes = t.bytes;
        return reply;
    }
}

// Example: "a b&c" becomes "a+b%26c"; a byte above 0x7F becomes two hex digits, upper case.
std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size() * 3);
    for (unsigned char ch : text) {
        bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '*' ||
                    ch == '-' || ch == '.' || ch == '_';
        if (keep) out.push_back(char(ch));
        else if (ch == ' ') out.push_back('+');
        else {
            out.push_back('%');
            out.push_back(hex[ch >> 4]);
            out.push_back(hex[ch & 15]);
        }
    }
    return out;
}

std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out.push_back('&');
        out += form_encode(name) + "=" + form_encode(value);
    }
    return out;
}

// Unlike form_encode, a space becomes "%20" and "." becomes "%2E", so "a.b" gives "a%2Eb".
std::string path_segment(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char ch : text) {
        // Dots are encoded too, so that no segment reads as "." or "..".
        bool keep = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
                    ch == '_' || ch == '~';
        if (keep) out.push_back(char(ch));
        else {
            out.push_back('%');
            out.push_back(hex[ch >> 4]);
            out.push_back(hex[ch & 15]);
        }
    }
    return out;
}

// Applied to every hop, the first included, so a redirection to another scheme is refused before
// any connection.
std::optional<std::string> web_scheme_refusal(const WebAddress& address) {
    if (address.scheme == "http" || address.scheme == "https") return std::nullopt;
    return "only http and https addresses are followed";
}

std::optional<std::string> key_transport_refusal(const WebAddress& address) {
    // A loopback host passes on any scheme, since the secret never leaves the machine.
    if (address.scheme == "https" || is_loopback_host(address.host)) return std::nullopt;
    return "a request that carries a key must use HTTPS";
}

// Looks only at the written host; a name that resolves to a local address is caught later by
// open_socket.
std::optional<std::string> local_host_refusal(const WebAddress& address) {
    if (is_localhost_name(address.host) || is_local_ip_literal(address.host))
        return "the address points to a local network";
    return std::nullopt;
}

} // namespace vr::services

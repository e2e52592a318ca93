// The blocking HTTP client of the web-service commands, on libcurl. Each
// command builds its own client. The client follows redirections itself (at
// most the configured number) and applies one hop policy to every request it
// sends, the first included:
//  - http and https only, and never from https down to http;
//  - no local or private address, neither as the written host nor as the
//    address actually connected to, except the configured service's own
//    origins (and the loopback mocks that tests allow); a connection to a
//    proxy is let through only for a transfer that goes through it, the
//    proxy resolving the names itself;
//  - the proxy is chosen per hop from the environment (http_proxy,
//    https_proxy, all_proxy, no_proxy), and a loopback host is always
//    reached directly, so what is meant for this machine never crosses one;
//    a SOCKS proxy always resolves the names, and a password written into a
//    proxy setting never reaches a failure text;
//  - credentials (Authorization, Cookie) stay with their origin, a body that
//    carries a secret is never re-sent to another origin, and a request that
//    still carries a secret goes over https or to loopback only;
//  - no header holds a control character, so no value from a reply or the
//    settings can add a header or end the request early;
// The caller's own hop check, when it has one, runs first on every hop.
// It limits the time to the reply, counted from the request's start across
// all its redirections, and separately the body; a total limit may bound
// the whole. The stall and rate limits count only once the reply has begun.
// It stops reading a body past its byte limit. A body goes into memory or, streamed, into an open file.
// Once the program closes, every request ends at once with a "cancelled"
// error (services/request_cancel.hpp).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"
#include "services/web_address.hpp"

namespace vr::services {

// 100 × 1,048,576 bytes: the largest body any service reply may have unless
// a client says otherwise.
inline constexpr std::uint64_t kDefaultBodyLimit = 104857600;

struct HttpHeader {
    std::string name;
    std::string value;
};

struct HttpRequest {
    std::string method = "GET";
    std::string url;
    std::vector<HttpHeader> headers; // sent in this order after the client's own
    std::string body;
    // The body holds a secret (a client secret, a password): it goes over
    // https or to loopback only and is never re-sent to another origin.
    bool bodyCarriesSecret = false;
};

// Why the hop policy refused a hop.
enum class HopRefusal {
    none,
    caller,        // the caller's own check; `error` is its text alone
    local_address, // a local or private address, written or connected to
    policy,        // another rule of the policy (scheme, secret, downgrade)
};

enum class HttpFailure {
    none,
    transport,          // no reply: address, connection, TLS, time-out, redirections
    refused_hop,        // the hop policy refused an address; `error` is its text
    declared_too_large, // the reply declared a body longer than the limit
    body_too_large,     // the body grew past the limit
    body_read,          // the reply began but its body could not be read whole
    sink,               // the body could not be written to the file
};

struct HttpReply {
    HttpFailure failure = HttpFailure::none;
    std::string error;               // the client's text for the failure
    HopRefusal refusal = HopRefusal::none; // with HttpFailure::refused_hop
    long status = 0;
    std::string url;                 // the address the reply finally came from
    std::vector<HttpHeader> headers; // of that reply
    std::string body;                // when no file took it
    std::uint64_t bodyBytes = 0;

    bool ok() const { return failure == HttpFailure::none; }
    bool success() const { return ok() && status >= 200 && status <= 299; }
    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

// Refusal text for an address about to be requested, or nothing to go ahead.
using HopCheck = std::function<std::optional<std::string>(const WebAddress&)>;

struct HttpClientOptions {
    // For the reply to arrive (connection and TLS included), counted from the
    // start of the request, so every redirection it follows shares it.
    std::chrono::milliseconds replyTimeout{std::chrono::seconds(45)};
    // For reading the body once the reply has arrived; zero: no limit of its
    // own (the stall limit still applies).
    std::chrono::milliseconds bodyTimeout{std::chrono::seconds(45)};
    // Once the reply has begun, a body that moves no byte for this long
    // fails; zero: no stall limit. Waiting for the reply is the reply
    // limit's alone, so a service may take its whole reply limit to answer.
    std::chrono::milliseconds stallTimeout{std::chrono::seconds(60)};
    // For the whole request, every redirection and the body included; zero:
    // no limit of its own.
    std::chrono::milliseconds totalTimeout{0};
    // Once the reply has begun, a body that brings fewer than this many bytes
    // per second over each `rateWindow` fails; zero: no lowest rate.
    std::uint64_t minimumBytesPerSecond = 0;
    std::chrono::milliseconds rateWindow{std::chrono::seconds(60)};
    std::optional<std::string> userAgent;
    bool acceptCompressed = true;
    int maxRedirects = 10;
    std::uint64_t maxBodyBytes = kDefaultBodyLimit;
    // Addresses of the configured service (the user's own endpoint, a mirror
    // named in the environment): their origins may be local, since the user
    // chose them. Every other origin on the way may not.
    std::vector<std::string> serviceAddresses;
    // Set only with the reason why this client must reach local and private
    // addresses anywhere; nothing else lifts that refusal.
    std::optional<std::string> localAddressesAllowedBecause;
    // A further check of the caller's, run before the policy on every hop.
    HopCheck hopCheck;
};

class HttpClient {
public:
    // Fails with the library's text when the client cannot be set up.
    static Outcome<HttpClient> build(HttpClientOptions options);

    // Sends the request; a body goes into `sink` when given, else into memory.
    HttpReply send(const HttpRequest& request, std::FILE* sink = nullptr) const;

    const HttpClientOptions& options() const { return options_; }

private:
    HttpClient(HttpClientOptions options, std::vector<WebAddress> serviceOrigins)
        : options_(std::move(options)), serviceOrigins_(std::move(serviceOrigins)) {}
    // The hop may be a local or private address.
    bool local_allowed(const WebAddress& address) const;

    HttpClientOptions options_;
    std::vector<WebAddress> serviceOrigins_;
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space
// becomes "+", every other byte "%XX".
std::string form_encode(std::string_view text);
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields);

// Percent-encodes a text as one path segment: letters, digits, "-", "_"
// and "~" stay, every other byte becomes "%XX".
std::string path_segment(std::string_view text);

// Tests only: multiplies every time limit of the clients built afterwards
// (1 by default; never set by the product), so that a case of a 60-second
// limit takes a second.
void scale_time_limits_for_tests(double factor);

// The header's refusal when its name or value holds a control character
// (C0, DEL); the value itself is never part of the text.
std::optional<std::string> header_refusal(const HttpHeader& header);

// A proxy as the environment names it.
struct ProxySetting {
    std::string variable; // where it was found, for failure texts
    std::string value;    // as written (read_proxy_address reads it)
};

// The proxy the environment gives a request to this address: http_proxy
// (http), https_proxy or HTTPS_PROXY (https), else all_proxy or ALL_PROXY;
// none for a loopback host or one that no_proxy (or NO_PROXY) names: "*",
// a name and its subdomains, an IP address or an IP range "address/bits".
// A request whose proxy cannot be read fails without being sent.
std::optional<ProxySetting> environment_proxy_for(const WebAddress& address);

// Only http and https.
std::optional<std::string> web_scheme_refusal(const WebAddress& address);
// A request that carries a key: https, or any scheme to a loopback host.
std::optional<std::string> key_transport_refusal(const WebAddress& address);
// A host written as "localhost" or as a local or private IP literal.
std::optional<std::string> local_host_refusal(const WebAddress& address);

} // namespace vr::services

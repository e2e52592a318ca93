// The blocking HTTP client of the web-service commands, on libcurl. Each
// command builds its own client. The client follows redirections itself (at
// most the configured number, http and https only), runs the caller's hop
// check before every request it sends (the first included), drops the
// Authorization header when a redirection leaves the origin, limits the time
// to the reply and, separately, to the body, and stops reading a body past its
// byte limit. A body goes into memory or, streamed, into an open file.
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
};

enum class HttpFailure {
    none,
    transport,          // no reply: address, connection, TLS, time-out, redirections
    refused_hop,        // the hop check refused an address; `error` is its text
    declared_too_large, // the reply declared a body longer than the limit
    body_too_large,     // the body grew past the limit
    body_read,          // the reply began but its body could not be read whole
    sink,               // the body could not be written to the file
};

struct HttpReply {
    HttpFailure failure = HttpFailure::none;
    std::string error;               // the client's text for the failure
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
    // For the reply to arrive (connection and TLS included).
    std::chrono::seconds replyTimeout{45};
    // For reading the body once the reply has arrived; zero: no limit of its
    // own (the stall limit still applies).
    std::chrono::seconds bodyTimeout{45};
    // A transfer that moves no byte for this long fails.
    std::chrono::seconds stallTimeout{60};
    std::optional<std::string> userAgent;
    bool acceptCompressed = true;
    int maxRedirects = 10;
    std::uint64_t maxBodyBytes = kDefaultBodyLimit;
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
    explicit HttpClient(HttpClientOptions options) : options_(std::move(options)) {}
    HttpClientOptions options_;
};

// application/x-www-form-urlencoded: letters, digits and "*-._" stay, a space
// becomes "+", every other byte "%XX".
std::string form_encode(std::string_view text);
std::string form_body(const std::vector<std::pair<std::string, std::string>>& fields);

// Percent-encodes a text as one path segment: letters, digits, "-", "_"
// and "~" stay, every other byte becomes "%XX".
std::string path_segment(std::string_view text);

// Hop checks shared by the clients.
// Only http and https.
std::optional<std::string> web_scheme_refusal(const WebAddress& address);
// A request that carries a key: https, or any scheme to a loopback host.
std::optional<std::string> key_transport_refusal(const WebAddress& address);

} // namespace vr::services

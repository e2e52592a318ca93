// Web addresses as the service clients see them: parsing an absolute address
// into its parts, resolving a redirection's Location against it, and the
// checks on where a request may go (local and private networks, loopback).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/outcome.hpp"

namespace vr::services {

struct WebAddress {
    std::string text;   // the normalised whole address
    std::string scheme; // lower case
    std::string host;   // as written, IPv6 literals in brackets
    std::string port;   // the scheme's default port when none is written
    std::string path;   // "/" at least
};

// An absolute address; fails with the parser's description of the fault.
Outcome<WebAddress> parse_web_address(std::string_view text);

// The address `location` names when read against `base` (a redirection).
Outcome<WebAddress> resolve_web_address(const WebAddress& base, std::string_view location);

// The address without user name and password, for error texts: its first
// kQuotedReplyCharacters characters, as much as a text quotes of a reply.
std::string address_for_text(std::string_view text);

// How a proxy is spoken to. A SOCKS proxy is always asked to resolve the
// names itself: a name resolved here would reach the proxy as an address,
// past the check of the addresses this machine connects to.
enum class ProxyKind { http, https, socks4a, socks5h };

// A proxy setting as libcurl's URL parser reads it.
struct ProxyAddress {
    ProxyKind kind = ProxyKind::http;
    std::string host;  // as written, IPv6 literals in brackets (a zone inside them)
    unsigned port = 0; // the written port, else 443 for https and 1080 for the others
    std::optional<std::string> user;     // decoded, when written
    std::optional<std::string> password; // decoded, when written; never part of a text
};

// A proxy written as "scheme://[user[:password]@]host[:port]" (one to three
// slashes, as the library reads them) or as "host[:port]" (an HTTP proxy).
// Schemes: http, https, socks, socks4 and socks4a (SOCKS4 with the names
// resolved at the proxy), socks5 and socks5h (SOCKS5 likewise), in any case.
// Fails with a text that never quotes the setting: it may hold a password.
Outcome<ProxyAddress> read_proxy_address(std::string_view written);

// The host as names and literals are compared: without IPv6 brackets, zone
// and trailing dots, in ASCII lower case.
std::string comparable_host(std::string_view host);

// Same scheme, host (ASCII case ignored) and port.
bool same_web_origin(const WebAddress& a, const WebAddress& b);

// True for the names localhost and *.localhost and for loopback literals
// (127.0.0.0/8, ::1 and its IPv4-mapped forms).
bool is_loopback_host(std::string_view host);

// True for "localhost", names ending in ".localhost" (ASCII case ignored,
// a trailing dot too).
bool is_localhost_name(std::string_view host);

// True for an IP literal (IPv6 with or without brackets, IPv4 in any form the
// system's resolver reads as a number) in a local, private, shared,
// link-local, benchmarking, multicast or reserved range: 0/8, 10/8,
// 100.64/10, 127/8, 169.254/16, 172.16/12, 192.168/16, 198.18/15, 224/4,
// 240/4; ::/96 (IPv4-compatible, :: and ::1 with it), ::ffff:0:0/96
// (IPv4-translated), fc00::/7, fe80::/10, fec0::/10, ff00::/8; an
// IPv4-mapped (::ffff:a.b.c.d) or NAT64 (64:ff9b::/96, 64:ff9b:1::/96)
// address whose IPv4 address is local; and the rest of 64:ff9b:1::/48.
bool is_local_ip_literal(std::string_view host);

// Tests only: lets the clients reach the given local origins ("host:port",
// for loopback mocks) past the checks above, and trusts the given certificate
// file in place of the system's. Empty by default; never set by the product.
void allow_local_origins_for_tests(std::vector<std::string> origins);
bool local_origin_allowed_for_tests(const WebAddress& address);
void set_test_certificate_file(std::optional<std::string> file);
// Tests only: fixed answers of the name resolver, as "name:port:address"
// entries, for the clients' transfers (not for the proxies they name).
void set_test_name_answers(std::vector<std::string> entries);
std::vector<std::string> test_name_answers();
std::optional<std::string> test_certificate_file();

} // namespace vr::services

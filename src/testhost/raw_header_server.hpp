// An HTTP server that hands its handlers the request headers as sent, and
// bounds a request's head.
// httplib 0.11 drops a header line whose value is empty and percent-decodes
// every value before a handler sees it; the command channel needs both as
// the client sent them (an empty frame-index is a fault of its own, and the
// command core decodes the values once). This server reads each request's
// head ahead of httplib and puts its header lines back into the request
// before it is routed. httplib grows a line until it ends: a request line
// that runs past kRequestLineLimit bytes is answered 414, header lines past
// kHeaderBlockLimit 431, before more of them is read, and the connection
// closes. Everything else is httplib's.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vr {

// The request line, its line ending included (httplib's own bound on one
// that ends), and the header lines after it, the empty line included.
inline constexpr std::size_t kRequestLineLimit = CPPHTTPLIB_REQUEST_URI_MAX_LENGTH;
inline constexpr std::size_t kHeaderBlockLimit = 64 * 1024;

enum class HeadEnd { complete, cut_short, line_too_long, headers_too_long };

class RawHeaderServer : public httplib::Server {
public:
    // From a handler: the connection of the request it handles closes once
    // the answer is sent (which says so), so that the rest of a body it left
    // unread is never taken for the next request.
    static void close_after_answer(httplib::Response& res);

private:
    bool process_and_close_socket(socket_t sock) override;
};

// The header lines of a request head (request line, header lines, empty
// line): names as sent, values without the blanks around them, empty values
// kept, lines without a name skipped.
std::vector<std::pair<std::string, std::string>> header_lines(std::string_view head);

} // namespace vr

// An HTTP server that hands its handlers the request headers as sent.
// httplib 0.11 drops a header line whose value is empty and percent-decodes
// every value before a handler sees it; the command channel needs both as
// the client sent them (an empty frame-index is a fault of its own, and the
// command core decodes the values once). This server reads each request
// through a stream that keeps the request's head and puts those header lines
// back into the request before it is routed. Everything else is httplib's.
#pragma once

#include <httplib.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vr {

class RawHeaderServer : public httplib::Server {
private:
    bool process_and_close_socket(socket_t sock) override;
};

// The header lines of a request head (request line, header lines, empty
// line): names as sent, values without the blanks around them, empty values
// kept, lines without a name skipped.
std::vector<std::pair<std::string, std::string>> header_lines(std::string_view head);

} // namespace vr

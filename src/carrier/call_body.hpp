// The body of a command call: the largest one either carrier takes, the
// answer to a larger one, and how the desktop shell's buffer grows while it
// reads a body whose length it learns only at the end.
#pragma once

#include <cstddef>
#include <string_view>

namespace vr {

// The largest body of a call: the largest file a project may name, sent
// whole (an asset saved with its project).
inline constexpr std::size_t kCallBodyLimit = std::size_t(512) << 20;

// A call whose body is larger is refused with this status and text.
inline constexpr int kCallBodyTooLargeStatus = 413;
inline constexpr std::string_view kCallBodyTooLarge = "Request body too large";

// True when a Content-Length value declares more than `limit` bytes. A value
// that is not a plain decimal number declares nothing: reading the body
// decides.
bool declares_more_than(std::string_view content_length, std::size_t limit);

// The room for the next read after `filled` bytes of a body (at most
// `limit`): as much again as was read so far, 64 KiB at least, but never
// more than one byte past `limit`. A body over the limit so shows as one
// without being read any further, and the buffer never grows past
// `limit` + 1 bytes.
std::size_t next_read_room(std::size_t filled, std::size_t limit);

} // namespace vr

// The body of a command call: the largest one either carrier takes, the
// answers to a larger one and to one there is no memory for, the buffer it
// is read into, and how the desktop shell's buffer grows while it reads a
// body whose length it learns only at the end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vr {

// The largest body of a call: the largest file a project may name, sent
// whole (an asset saved with its project).
inline constexpr std::size_t kCallBodyLimit = std::size_t(512) << 20;

// A call whose body is larger is refused with this status and text.
inline constexpr int kCallBodyTooLargeStatus = 413;
inline constexpr std::string_view kCallBodyTooLarge = "Request body too large";

// A call whose body could not be held for want of memory is refused with
// this status and text; the carrier goes on answering the calls after it.
inline constexpr int kCallBodyOutOfMemoryStatus = 500;
inline constexpr std::string_view kCallBodyOutOfMemory = "Out of memory while reading the request body";

// A call's body in the form its command takes it, so that the buffer it is
// read into is the one that reaches the command: the JSON text of the
// arguments, or the bytes of a raw body.
using CallBody = std::variant<std::string, std::vector<unsigned char>>;

// True for the content type of a raw body ("application/octet-stream", any
// case, with or without parameters).
bool is_raw_body(std::string_view content_type);

// An empty body of the form that `content_type` calls for.
CallBody empty_body_for(std::string_view content_type);

std::size_t body_size(const CallBody& body);
char* body_data(CallBody& body);

// Grows or shrinks the body to `size` bytes (new bytes zero). False, with
// the body as it was, when there is no memory for it; shrinking never fails.
bool resize_body(CallBody& body, std::size_t size);

// Appends `length` bytes; false, with the body as it was, when there is no
// memory for them.
bool append_to_body(CallBody& body, const char* data, std::size_t length);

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

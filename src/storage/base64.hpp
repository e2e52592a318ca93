// Standard Base64 with required, canonical padding, and the data URLs
// ("data:{mime};base64,{payload}") that carry file contents to and from the
// interface.
#pragma once

#include <string>
#include <string_view>

#include "app/outcome.hpp"

namespace vr::storage {

std::string base64_encode(std::string_view bytes);

// Refuses white space, the URL-safe alphabet, missing or extra padding and
// non-zero unused bits, with one of the texts "Invalid symbol {byte}, offset
// {index}.", "Invalid input length: {length}", "Invalid last symbol {byte},
// offset {index}." or "Invalid padding".
Outcome<std::string> base64_decode(std::string_view text);

std::string make_data_url(std::string_view mime, std::string_view bytes);

// The bytes carried by a data URL: its payload after the first "," decoded.
// A text without "," fails with `noCommaText`; a bad payload with the decoder's text.
Outcome<std::string> decode_data_url(std::string_view dataUrl, std::string_view noCommaText);

} // namespace vr::storage

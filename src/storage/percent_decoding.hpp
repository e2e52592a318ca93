// %XX escapes, as in URL paths and in the frame transport's header values.
// What the decoded text may hold is each caller's rule.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vr::storage {

// Each "%" followed by two hexadecimal digits (either case) becomes that
// byte; none when an escape is cut short or not hexadecimal.
std::optional<std::string> percent_decode(std::string_view text);

// Every byte but ASCII letters, digits, "-", ".", "_" and "/" written as
// "%XX", so that any bytes travel in a line of plain text.
std::string percent_encode(std::string_view bytes);

} // namespace vr::storage

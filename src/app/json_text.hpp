// Small text forms shared by argument reading, result writing and the
// blocking pool: how a number or a JSON value is described in an error text,
// and how a text is quoted there.
#pragma once

#include <string>
#include <string_view>

#include "app/json.hpp"

namespace vr {

// A text in double quotes for error messages: backslash before '"' and '\',
// \t \r \n \0 for those characters, \u{hex} for other non-printable ones;
// everything else, non-ASCII letters included, unchanged.
std::string quoted_text(std::string_view text);

// How an offending JSON value is named in a reading error: "null",
// "boolean `true`", "integer `-3`", "floating point `30.0`",
// "string \"...\"", "sequence" or "map".
std::string describe_unexpected(const nlohmann::json& value);

} // namespace vr

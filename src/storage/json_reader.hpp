// Reads a project file's JSON text strictly: one value with optional white
// space around it, at most 127 levels of nesting, the last of repeated keys
// kept. A failure gives "{reason} at line {line} column {column}".
#pragma once

#include <string_view>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

Outcome<Json> parse_json_text(std::string_view text);

} // namespace vr::storage

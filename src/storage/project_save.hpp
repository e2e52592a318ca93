// Saving project files: everything the document carries inline goes into the
// assets folder beside the project file, the document keeps relative paths to
// it, and the file is written as sorted, two-space indented JSON. A save is
// all or nothing: what it writes is staged, checked as opening will read it,
// and only then put in place.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::storage {

// The project file's text: two-space indentation, sorted keys, UTF-8 kept,
// no final line break.
std::string project_file_text(const Json& document);
// The same, or nothing once it would be longer than `limit` bytes (stopped
// there, not written whole).
std::optional<std::string> project_file_text(const Json& document, std::uint64_t limit);

} // namespace vr::storage

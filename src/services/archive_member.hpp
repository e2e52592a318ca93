// Taking one named file out of a downloaded zip archive. Nothing else in the
// archive is written: the archive is refused whole when any member has an
// absolute path, a ".." component, or is a link, a device or another special
// file, when the named member is missing or appears twice, and when the
// member grows past the byte limit.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/outcome.hpp"

namespace vr::services {

// Writes the top-level member `member` of the zip archive to `target`
// (created, or replaced). On failure `target` may hold part of the member:
// callers write into a staging folder. Error texts begin "Failed to extract
// label pack: ".
Outcome<Unit> extract_archive_member(const std::filesystem::path& archive, const std::string& member,
                                     const std::filesystem::path& target, std::uint64_t maxBytes);

} // namespace vr::services

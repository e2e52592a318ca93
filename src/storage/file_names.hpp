// File names of projects and assets: project extension, assets folders, safe
// stems, free names, size labels and the seconds clock. Nothing here creates
// or reserves a file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "app/outcome.hpp"

namespace vr::storage {

inline constexpr const char* kProjectExtension = "skyloom";

// "{sanitised stem}.assets" beside the project file ("project" when the file
// has no stem that is UTF-8). Fails with "Project path has no parent directory".
Outcome<std::filesystem::path> project_assets_dir(const std::filesystem::path& projectFile);

// "audio", "images", "models", or "vectors" for every other kind.
std::string asset_kind_folder(std::string_view kind);

// Keeps letters, digits, space, "-" and "_"; every other character becomes
// "-"; trims white space, then dashes; "Untitled Earth Project" when empty.
std::string sanitize_file_stem(std::string_view text);

// The form in which two names that one volume or another takes for the same
// file are equal: case-folded and Unicode-normalised (NFKC with case
// folding), as FAT, exFAT, SMB shares and some desktop volumes compare them.
// Bytes that are not UTF-8 fold only their ASCII letters.
std::string name_clash_key(std::string_view name);

// "{stem}.{ext}", then "{stem}-{n}.{ext}" for n = 2..9999: the first path
// whose metadata cannot be read and that `claimed` (when given) does not
// hold for: a name promised to a file not yet in place. Fails with "Could
// not allocate a unique asset file name".
Outcome<std::filesystem::path> allocate_unique_file_name(
    const std::filesystem::path& folder, std::string_view stem, std::string_view ext,
    const std::function<bool(const std::filesystem::path&)>& claimed = {});

// "{s}.skyloom", then "{s} ({n}).skyloom" for n = 2..9999, then
// "{s}-{milliseconds}.skyloom"; s is the sanitised display name.
std::filesystem::path unique_project_path(const std::filesystem::path& folder, std::string_view displayName);

// Gives the path the extension "skyloom" (replacing another last extension).
std::filesystem::path ensure_project_extension(const std::filesystem::path& path);

// "{n} B", "{n/1024:.0} KB", "{n/1048576:.1} MB" (ties to even).
std::string format_size_label(std::uint64_t bytes);

// Whole seconds since 1970; fails with "second time provided was later than
// self" when the clock is set before it.
Outcome<std::uint64_t> unix_time_secs();

} // namespace vr::storage

// Texts shown to the user for I/O failures and for paths.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vr::storage {

// The system's message for the error followed by " (os error {code})".
std::string error_to_string(const std::error_code& ec);
// The same for an errno value.
std::string errno_to_string(int err);
// Raised when a file read as text is not UTF-8.
inline constexpr const char* kNotUtf8Text = "stream did not contain valid UTF-8";

bool is_valid_utf8(std::string_view text);
// Invalid sequences become U+FFFD, one per maximal invalid part.
std::string utf8_lossy(std::string_view bytes);
// The text without Unicode white space at either end.
std::string_view trim_unicode_space(std::string_view text);
// The pieces of the text between runs of Unicode white space (none empty).
std::vector<std::string_view> split_unicode_space(std::string_view text);
// A path as text for the interface (lossy).
inline std::string path_text(const std::filesystem::path& p) { return utf8_lossy(p.native()); }

// The folder holding the path's last component: none for a root or an empty
// path; the empty path for a bare name.
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& p);
inline bool path_has_parent(const std::filesystem::path& p) { return parent_folder(p).has_value(); }
// The last component when there is one that is valid UTF-8.
std::optional<std::string> file_name_text(const std::filesystem::path& p);
// The file name without its last extension (a leading dot is not an
// extension), when there is one that is valid UTF-8.
std::optional<std::string> file_stem_text(const std::filesystem::path& p);
// The last extension without its dot, when there is one.
std::optional<std::string> file_extension(const std::filesystem::path& p);

} // namespace vr::storage

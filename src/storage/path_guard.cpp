/*
 * Looks through the whole text, so a NUL anywhere in it is reported.
 */
#include "storage/path_guard.hpp"

namespace vr::storage {

std::optional<std::string> nul_in_path(std::string_view text, std::string_view what) {
    if (text.find('\0') == std::string_view::npos) return std::nullopt;
    return std::string(what) + " holds a NUL character, which a path cannot contain";
}

} // namespace vr::storage

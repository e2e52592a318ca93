// ASCII letter case, for names that compare without regard to it (header
// names, content types, file extensions). Other bytes, UTF-8 included, stay.
#pragma once

#include <string>
#include <string_view>

namespace vr::storage {

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace vr::storage

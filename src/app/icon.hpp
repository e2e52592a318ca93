// The window icon: a PNG image compiled into the program, decoded into RGBA
// pixels at start-up.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "app/outcome.hpp"

namespace vr {

struct WindowIcon {
    std::vector<unsigned char> rgba; // width * height * 4 bytes, rows top to bottom
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Decodes PNG bytes into 8-bit RGBA; the error text is the decoder's cause.
Outcome<WindowIcon> decode_png_icon(std::span<const unsigned char> png);

// The PNG bytes of the window icon compiled into this program.
std::span<const unsigned char> bundled_icon_png();

} // namespace vr

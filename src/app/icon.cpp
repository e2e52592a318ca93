#include "app/icon.hpp"

#include <png.h>

#include <cstring>

namespace vr {

Outcome<WindowIcon> decode_png_icon(std::span<const unsigned char> png) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
        return fail(image.message);
    }
    image.format = PNG_FORMAT_RGBA;
    WindowIcon icon;
    icon.width = image.width;
    icon.height = image.height;
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr)) {
        std::string cause = image.message;
        png_image_free(&image);
        return fail(cause);
    }
    // libpng reports some faults only as warnings (a bad CRC in a trailing
    // chunk, for one); an image that decoded with a warning is still usable.
    return icon;
}

} // namespace vr

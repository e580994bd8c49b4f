// SPDX-License-Identifier: MIT
#include "headless/png_file.h"

#include <allegro.h>
#include <png.h>

#include <cstring>
#include <vector>

// Copies the bitmap pixel by pixel into a packed buffer and has libpng write it in one call. The
// buffer's size follows from width, height and format, so these must be set before it is made.
bool write_png(const std::string& path, BITMAP* b, bool see_through, std::string& error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(b->w);
    image.height = static_cast<png_uint_32>(b->h);
    image.format = see_through ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    const int mask = bitmap_mask_color(b);
    size_t at = 0;
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            const int c = getpixel(b, x, y);
            // The colour is zeroed as well as the alpha, so no magenta stays in the file.
            const bool hidden = see_through && c == mask;
            pixels[at++] = static_cast<png_byte>(hidden ? 0 : getr32(c));
            pixels[at++] = static_cast<png_byte>(hidden ? 0 : getg32(c));
            pixels[at++] = static_cast<png_byte>(hidden ? 0 : getb32(c));
            if (see_through) pixels[at++] = static_cast<png_byte>(hidden ? 0 : 255);
        }
    // A row stride of 0 means rows without padding, as the loops fill them.
    if (png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) == 0) {
        error = image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

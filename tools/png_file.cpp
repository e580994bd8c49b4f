/*
 * Flattens a bitmap into a packed RGB buffer, top row first, then hands it to libpng's simplified
 * API in one call.
 */
#include "png_file.h"

#include <allegro.h>
#include <png.h>

#include <vector>

bool write_png(BITMAP* b, const std::string& path) {
    if (b == nullptr || b->w <= 0 || b->h <= 0) return false;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<size_t>(b->w) * static_cast<size_t>(b->h) * 3);
    for (int y = 0; y < b->h; ++y)
        for (int x = 0; x < b->w; ++x) {
            const int c = getpixel(b, x, y);
            rgb.push_back(static_cast<unsigned char>(getr32(c)));
            rgb.push_back(static_cast<unsigned char>(getg32(c)));
            rgb.push_back(static_cast<unsigned char>(getb32(c)));
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(b->w);
    image.height = static_cast<png_uint_32>(b->h);
    image.format = PNG_FORMAT_RGB;
    // The second 0 is the row stride: libpng takes it as packed rows of width * 3 bytes, just as
    // the loops filled them.
    const int ok = png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
    png_image_free(&image);
    return ok != 0;
}

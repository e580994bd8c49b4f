// SPDX-License-Identifier: MIT
// PNG files of the game's pictures, written with libpng's simplified API.
#pragma once

#include <string>

struct BITMAP;

// Writes a 32-bit bitmap as an 8-bit PNG: RGB, or with see_through RGBA where the mask colour
// (magenta) becomes fully transparent. On failure returns false and says why in error.
bool write_png(const std::string& path, BITMAP* b, bool see_through, std::string& error);

// Pictures the tools write: 8-bit RGB PNG files.
#pragma once

#include <string>

struct BITMAP;

// Writes a 32-bit bitmap as an RGB PNG; false when the file cannot be written.
bool write_png(BITMAP* b, const std::string& path);

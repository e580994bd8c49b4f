// SPDX-License-Identifier: MIT
// The picture files' own reader: checks the sprite archive and the bitmap files before the
// library loads them. The library trusts its files; a broken one can make it crash, corrupt its
// heap or wait forever. Only a file whose structure the library is known to read safely passes.
#pragma once

#include <cstddef>

// What a picture file may hold.
const long max_picture_file_bytes = 32L * 1024 * 1024;      // a file as stored on disk
const long max_unpacked_archive_bytes = 64L * 1024 * 1024;  // all of an archive's unpacked data together
const int max_archive_depth = 8;                            // archives inside the archive
const int max_archive_objects = 65536;                      // objects of all the archives together
const int max_picture_side = 8192;                          // width or height, in pixels
const long max_picture_pixels = 4L * 1024 * 1024;           // width x height
const int max_palette_colours = 256;

enum {
    CHECK_OK = 0,
    // LOAD_NO_FILE, LOAD_UNREADABLE and LOAD_TOO_LARGE (map/map.h) for the file itself, and:
    CHECK_BROKEN = -5  // the bytes are not an archive or a bitmap the library reads safely
};

// The checks of bytes in memory: CHECK_OK, LOAD_TOO_LARGE or CHECK_BROKEN.
int check_archive(const unsigned char* data, size_t size);
int check_bitmap(const unsigned char* data, size_t size);

// The same for a file: also refuses what is no regular file (a FIFO, a directory) and a file
// larger than max_picture_file_bytes. Returns CHECK_OK or a negative result.
int check_archive_file(const char* filename);
int check_bitmap_file(const char* filename);

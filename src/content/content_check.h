// SPDX-License-Identifier: MIT
// The content files' own reader: checks an archive (the sprites' or the sounds') and the bitmap
// files before the library loads them. The library trusts its files; a broken one can make it crash, corrupt its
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
const int max_font_glyphs = 65536;                          // glyphs of all the fonts together
// The library keeps an object's properties in a list it walks whole for each one it adds: their
// number is bounded, so that loading takes time in proportion to the file.
const int max_object_properties = 64;
// The library's mixer moves through a looping sample by a step that can be several frames and
// wraps it once: a sample shorter than a few steps is read past its end. Every sample holds at
// least this many frames and lasts at least a hundredth of a second at its own frequency.
const int min_sample_frames = 64;

// What an archive may hold: every object type the library's archive reader meets, and what the
// checks make of it. Each accepted object must fill its stored size exactly, with every count
// and size inside it adding up; the library reads every object, whatever its name.
//   FILE  archives inside the archive, to max_archive_depth         accepted, checked
//   BMP   pictures of 8, 15, 16, 24, 32 or -32 bits                 accepted, checked
//   CMP, XCMP  compiled sprites: stored as pictures, kept by this   accepted, checked as pictures
//         library as run-length sprites
//   RLE   run-length sprites: every line's runs, to exactly its     accepted, checked
//         width, and the decoded size the header gives
//   FONT  the old fixed (8, 16) and proportional (-1) fonts, and    accepted, checked
//         ranges of glyphs of 1 or 8 bits, all of one kind
//   PAL   256 colours of 4 bytes                                    accepted, checked
//   SAMP  8 or 16 bits, mono or stereo, a frequency of at least 1,   accepted, checked
//         at least min_sample_frames frames and 10 ms, exactly the
//         frames' bytes
//   MIDI  divisions and 32 tracks of their lengths (the events are  accepted, checked
//         read only by the MIDI player, which the game never starts)
//   FLIC, PAT, DATA and any other type: kept as plain bytes         accepted, nothing to check
//   prop  properties: whole UTF-8 texts without NUL, at most        accepted, checked
//         max_object_properties before one object
// Refused, with the archive's message: a type or a property of the end marker's type (-1),
// whatever the library could not read safely by the rules above (another depth, flag or size;
// a font of no range or of both kinds of glyph; an old font of another height), and an archive
// past the limits above.

enum {
    CHECK_OK = 0,
    // LOAD_NO_FILE, LOAD_UNREADABLE and LOAD_TOO_LARGE (map/map.h) for the file itself, and:
    CHECK_BROKEN = -5  // the bytes are not an archive or a bitmap the library reads safely
};

// The checks of bytes in memory: CHECK_OK, LOAD_TOO_LARGE or CHECK_BROKEN.
int check_archive(const unsigned char* data, size_t size);
int check_bitmap(const unsigned char* data, size_t size);

// The same for a file: also refuses what is no regular file (a FIFO, a directory) and a file
// larger than max_picture_file_bytes. Returns CHECK_OK or a negative result. Any archive the
// game loads passes check_archive_file first; it says nothing about which names it holds, so
// the loader still looks each one up and checks its type.
int check_archive_file(const char* filename);
int check_bitmap_file(const char* filename);

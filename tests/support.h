// SPDX-License-Identifier: MIT
// Shared helpers for the tests: the library without a display, a recording platform, and
// content directories to start the game in.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "main/game.h"

// Sets up the library once for the whole test run (no display, 32-bit colour).
void headless_library();

// Records what the game logic asks of the platform.
struct Recorder {
    std::vector<std::string> messages;
    std::vector<int> modes;        // graphics modes asked for
    int fail_modes_from = -1;      // from this request on (0 = the first), set_mode fails
    int frames = 0;                // frames shown
    std::vector<int> sounds;       // sounds made (SOUND_JUMP and the rest)
    std::vector<int> cuts;         // sounds cut (SOUND_ALL: every one)
    // The music asked for, each change once: tune * 2 + playing (MUSIC_NONE: -2 or -1).
    std::vector<int> music;
};

// Wires g's platform to r.
void record_platform(GameState& g, Recorder& r);
// Records the sounds and the music the game asks for in r too (the platform's context must stay r).
void record_sounds(GameState& g, Recorder& r);

// The built content directory (pictures and shipped levels).
std::string content_dir();

// A fresh, empty scratch directory of this test process; removed when the process ends.
std::string scratch_dir(const std::string& name);

// A fresh scratch directory holding a copy of the content.
std::string copy_content(const std::string& name);

// Writes a text file.
void write_file(const std::string& path, const std::string& text);

// Runs f with the working directory set to dir.
struct ScopedDir {
    explicit ScopedDir(const std::string& dir);
    ~ScopedDir();
    std::string previous;
};

// Loads the game's content from dir into g (recording the platform); returns start_content's result.
int start_in(GameState& g, Recorder& r, const std::string& dir);

// Sets every key and the mouse button up, the pointer at (0, 0).
void release_input(GameState& g);

// Frees what start-up made (levels, back buffer, pictures).
void free_game(GameState& g);

// A whole file's bytes ("" when it cannot be read), and text split into lines.
std::string read_text(const std::string& path);
std::vector<std::string> lines_of(const std::string& text);

// The top-level keys of one flat JSON object line (as the headless tools print), each with its
// value's text as written: strings keep their quotes, arrays their brackets.
std::map<std::string, std::string> json_fields(const std::string& line);

// A PNG read back as 8-bit RGB, row by row, three bytes a pixel.
struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgb;
    // The pixel at (x, y) as red, green and blue.
    std::vector<int> at(int x, int y) const;
};

// Reads a PNG through libpng; false on anything it cannot read.
bool read_png(const std::string& path, Image& img);

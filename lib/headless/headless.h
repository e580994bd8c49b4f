// SPDX-License-Identifier: MIT
// The headless platform: the game without a window, fed tick by tick from a script, every
// message and state printed as a JSON line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <vector>

#include "headless/script.h"

struct GameState;

// Runs a script tick by tick inside the frame loop and prints what happens.
struct Headless {
    std::FILE* out = stdout;
    int tick = 0;  // the tick being run; 0 during start-up
    const Script* script = nullptr;
    size_t step = 0;        // script step feeding the next tick
    long long used = 0;     // ticks of that step already fed
    bool print_states = true;
    GameState* game = nullptr;  // the game fed and reported on
    std::vector<int> sounds;    // the sounds of the tick being run, in the order made
    std::vector<int> cuts;      // the sounds cut in it
};

// Ticks the script still holds.
long long ticks_left(const Headless& h);

// Sets up the library without devices and loads the game's content from the current directory,
// every message printed as a JSON line. Returns -1 to go on, else the exit status the game ends with.
int headless_start(GameState& g, Headless& h);

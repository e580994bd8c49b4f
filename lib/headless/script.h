// SPDX-License-Identifier: MIT
// What the headless tools share: input scripts, start-up without a window, and the state line.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

struct GameState;

// The input held during one tick.
struct TickInput {
    bool left = false, right = false, up = false, down = false;
    bool x = false, p = false, enter = false, esc = false, q = false;
    bool button = false;
    int mouse_x = 0, mouse_y = 0;
};

// One script line: its input, held for `repeat` ticks.
struct ScriptStep {
    TickInput input;
    long long repeat = 1;
    int line = 0;  // line number in the script text, from 1
};

struct Script {
    std::vector<ScriptStep> steps;
};

// Parses a script: one line per tick, `N*` repeats, `#` comments, the pointer kept until changed.
// Returns false with error naming the line when a line is not understood.
bool parse_script(const std::string& text, Script& out, std::string& error);

// Ticks the script describes in all.
long long script_ticks(const Script& s);

// Makes the library's live input state what the game would read during that tick.
void apply_input(const TickInput& in);

// Runs a script tick by tick inside the frame loop and prints what happens.
struct Headless {
    std::FILE* out = stdout;
    int tick = 0;  // the tick being run; 0 during start-up
    const Script* script = nullptr;
    size_t step = 0;        // script step feeding the next tick
    long long used = 0;     // ticks of that step already fed
    bool print_states = true;
    const GameState* game = nullptr;  // the game the state lines report on
};

// Ticks the script still holds.
long long ticks_left(const Headless& h);

// Sets up the library without devices and loads the game's content from the current directory,
// every message printed as a JSON line. Returns -1 to go on, else the exit status the game ends with.
int headless_start(GameState& g, Headless& h);

// The fly's box and the button sizes, as the {"event":"start"} line.
std::string start_line(const GameState& g);

// One JSON object holding the state after tick t.
std::string state_line(const GameState& g, int t);

// Reads a whole file; "-" reads as an empty script. Returns false when it cannot be read.
bool read_script_file(const std::string& path, std::string& text);

// Text as a JSON string literal, quotes included.
std::string json_string(const std::string& text);

// SPDX-License-Identifier: MIT
// Input scripts: one line of held keys per tick, read from text.
#pragma once

#include <string>
#include <vector>

#include "main/platform.h"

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

// Reads a whole file; "-" reads as an empty script. Returns false when it cannot be read.
bool read_script_file(const std::string& path, std::string& text);

// SPDX-License-Identifier: MIT
// The game's state as JSON lines, as the headless tools print them.
#pragma once

#include <string>
#include <vector>

struct GameState;

// The fly's box and the button sizes, as the {"event":"start"} line.
std::string start_line(const GameState& g);

// One JSON object holding the state after tick t, the names of the sounds made in it and of
// the sounds cut in it (a sound of the same moment that says more replaced them, or M).
std::string state_line(const GameState& g, int t, const std::vector<int>& sounds = {},
                       const std::vector<int>& cuts = {});

// Sound numbers as a JSON array of their names (SOUND_ALL: "all").
std::string sound_list(const std::vector<int>& sounds);

// Text as a JSON string literal, quotes included.
std::string json_string(const std::string& text);

// SPDX-License-Identifier: MIT
// What the performance programs share: the game started in a content directory and put on
// the play screen of its largest level.
#pragma once

#include "main/game.h"

// Loads the content from dir into g (the library must be set up). Returns false, with a line
// on stderr, when the game would not start.
bool load_game(GameState& g, const char* dir);

// The level with the most objects (the last of equals).
int largest_level(const GameState& g);

// Starts a game and moves it to that level's start, as a goal does.
void play_level(GameState& g, int level);

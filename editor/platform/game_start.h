// SPDX-License-Identifier: MIT
// The game started on a folder of levels, beside the editor, and heard when it ends.
#pragma once

#include <string>

// Starts the game on the levels of `folder` (its Level1.kmp to Level8.kmp, the shipped ones
// where it has none); returns the game's id (above 0), or 0 with the reason in `why`.
long long start_game_on(const std::string& folder, std::string& why);
// Without waiting: whether the game of this id has ended (then the id is no longer the game's).
bool game_ended(long long id);

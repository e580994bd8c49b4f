// SPDX-License-Identifier: MIT
#include "bench_game.h"

#include <unistd.h>

#include <cstdio>

// Changes the whole process's working directory, so relative paths resolve there afterwards, then
// prepares the game and places the player on a chosen level.
bool load_game(GameState& g, const char* dir) {
    if (chdir(dir) != 0) {
        std::fprintf(stderr, "cannot enter the content directory %s\n", dir);
        return false;
    }
    // Here a negative result means success.
    if (start_content(g) >= 0) {
        std::fprintf(stderr, "the game does not start in %s\n", dir);
        return false;
    }
    return true;
}

int largest_level(const GameState& g) {
    int best = 0;
    // Object counts 5, 9, 9 give index 2.
    for (int i = 0; i < level_files; ++i)
        if (g.level_set.object_count[i] >= g.level_set.object_count[best]) best = i;
    return best;
}

void play_level(GameState& g, int level) {
    start_game(g);
    g.progress.current_level = level;
    const std::vector<object>& list = current_objects(g);
    // With no objects, the position start_game left stands.
    if (!list.empty()) {
        g.ps.player.x = list[0].playerx;
        g.ps.player.y = list[0].playery;
    }
}

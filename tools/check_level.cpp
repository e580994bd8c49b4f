// SPDX-License-Identifier: MIT
// Says whether the game can play a level file, with the game's own reader:
//   wingless-check-level LEVEL.kmp
// Exit status 0 when it can; 1, with the reason on standard output, when it cannot; 2 on misuse.
// The game's launcher runs it on each level of a player's folder before the game starts, since
// the game itself takes no argument and stops at the first level it cannot read.
#include <cstdio>
#include <string>

#include "map/map.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: wingless-check-level LEVEL.kmp\n");
        return 2;
    }
    const std::string why = level_file_refusal(argv[1]);
    if (why.empty()) return 0;
    std::printf("%s\n", why.c_str());
    return 1;
}

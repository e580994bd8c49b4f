// SPDX-License-Identifier: MIT
// Says whether the game can play a level file, with the game's own reader:
//   wingless-check-level LEVEL.kmp [COPY]
//   wingless-check-level --version
// Exit status 0 when it can; 1, with the reason on standard output, when it cannot; 2 on misuse.
// With COPY, the bytes read are written to the new file COPY and the copy is what is checked
// (and removed when refused): the game then plays exactly what passed, whatever becomes of the
// original meanwhile. The game's launcher runs it on each level of a player's folder before the
// game starts, since the game itself takes no argument and stops at the first level it cannot
// read; it also asks it for the version, which it knows from the build.
#include <cstdio>
#include <cstring>
#include <string>

#include "map/map.h"

namespace {

int refused(const std::string& why) {
    std::printf("%s\n", why.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("wingless %s\n", WINGLESS_VERSION);
        return 0;
    }
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: wingless-check-level LEVEL.kmp [COPY]\n       wingless-check-level --version\n");
        return 2;
    }
    if (argc == 2) {
        const std::string why = level_file_refusal(argv[1]);
        return why.empty() ? 0 : refused(why);
    }
    std::string why;
    const int status = copy_checked_level(argv[1], argv[2], why);
    if (status == COPY_NOT_WRITTEN) {
        std::fprintf(stderr, "wingless-check-level: cannot write %s: %s\n", argv[2], why.c_str());
        return 2;
    }
    return status == COPY_PLAYABLE ? 0 : refused(why);
}

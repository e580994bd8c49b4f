// SPDX-License-Identifier: MIT
// On POSIX systems the game's launcher (named by WINGLESS_PLAY in the installed editor) makes a
// private folder of links to the shipped files and the folder's levels, and runs the game there.
#include "editor/platform/game_start.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

long long start_game_on(const std::string& folder, std::string& why) {
    const char* launcher = std::getenv("WINGLESS_PLAY");
    if (launcher == nullptr || launcher[0] == '\0') {
        why = "P needs the game's launcher: the installed editor names it (WINGLESS_PLAY)";
        return 0;
    }
    std::string arg = folder;
    std::vector<char*> argv = {const_cast<char*>(launcher), &arg[0], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, launcher, nullptr, nullptr, argv.data(), environ) != 0) {
        why = std::string("the game could not be started: ") + launcher;
        return 0;
    }
    return static_cast<long long>(pid);
}

bool game_ended(long long id) {
    int status = 0;
    return id > 0 && waitpid(static_cast<pid_t>(id), &status, WNOHANG) == static_cast<pid_t>(id);
}

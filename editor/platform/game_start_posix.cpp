// SPDX-License-Identifier: MIT
// On POSIX systems the game's launcher (named by WINGLESS_PLAY in the installed editor) makes a
// private folder of links to the shipped files and the folder's levels, and runs the game there;
// what it tells of the levels goes to the editor's standard error.
#include "editor/platform/game_start.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

long long start_game_on(const std::string& folder, std::string& words, void (*)(const std::string&)) {
    const char* launcher = std::getenv("WINGLESS_PLAY");
    if (launcher == nullptr || launcher[0] == '\0') {
        words = "P needs the game's launcher: the installed editor names it (WINGLESS_PLAY)";
        return 0;
    }
    std::string arg = folder;
    std::vector<char*> argv = {const_cast<char*>(launcher), &arg[0], nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, launcher, nullptr, nullptr, argv.data(), environ) != 0) {
        words = std::string("the game could not be started: ") + launcher;
        return 0;
    }
    return static_cast<long long>(pid);
}

bool game_ended(long long id) {
    int status = 0;
    return id > 0 && waitpid(static_cast<pid_t>(id), &status, WNOHANG) == static_cast<pid_t>(id);
}

int wait_for_game(long long id) {
    int status = 0;
    while (waitpid(static_cast<pid_t>(id), &status, 0) < 0)
        if (errno != EINTR) return 1;
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

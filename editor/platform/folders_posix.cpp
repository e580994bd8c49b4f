// SPDX-License-Identifier: MIT
// The freedesktop.org folders: $XDG_DATA_HOME (~/.local/share) and $XDG_STATE_HOME (~/.local/state).
#include "editor/platform/folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// Works out where the editor's files live from environment variables and /proc, and lets a caller
// leave the current folder and come back. The level and recovery folders share one lookup, and
// nothing here creates a folder. A folder held by hold_current_folder before enter_folder is
// handed to return_to_folder once.
std::string home_based(const char* variable, const std::string& fallback) {
    const char* v = std::getenv(variable);
    // A relative value counts as unset: XDG_DATA_HOME=data still gives $HOME/.local/share.
    if (v != nullptr && v[0] == '/') return v;
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr && home[0] != '\0' ? home : ".") + "/" + fallback;
}

}  // namespace

std::string user_level_folder() { return home_based("XDG_DATA_HOME", ".local/share") + "/wingless/levels"; }

std::string recovery_folder() { return home_based("XDG_STATE_HOME", ".local/state") + "/wingless/recovery"; }

std::string play_folders() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp";
}

std::string program_folder() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return ".";
    // readlink writes no terminating zero, so the length n bounds the string.
    const std::string self(path, static_cast<size_t>(n));
    return self.substr(0, self.rfind('/'));
}

struct HeldFolder {
    int fd;
};

HeldFolder* hold_current_folder() {
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? nullptr : new HeldFolder{fd};
}

bool enter_folder(const std::string& path) { return chdir(path.c_str()) == 0; }

// The descriptor and the record are released even when fchdir fails, so folder must not be null or
// used again.
bool return_to_folder(HeldFolder* folder) {
    const bool back = fchdir(folder->fd) == 0;
    close(folder->fd);
    delete folder;
    return back;
}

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
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "map/map.h"

namespace {

// Writes `text` to the new file `path`; false (and no file) when it cannot.
bool write_new_file(const char* path, const std::string& text) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    if (close(fd) != 0 || done != text.size()) {
        unlink(path);
        return false;
    }
    return true;
}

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
    std::string text;
    const int status = read_whole_file(argv[1], max_level_file_bytes, text);
    if (status != LOAD_OK) return refused(load_failure(status, argv[1]));
    if (!write_new_file(argv[2], text)) {
        std::fprintf(stderr, "wingless-check-level: cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 2;
    }
    const std::string why = level_file_refusal(argv[2]);
    if (why.empty()) return 0;
    unlink(argv[2]);
    return refused(why);
}

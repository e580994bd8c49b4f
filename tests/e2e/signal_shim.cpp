// SPDX-License-Identifier: MIT
// Sends the game a signal at a chosen step of its start-up, for the window tests: preloaded, it
// watches the calls named by WINGLESS_TEST_SIGNAL_AT and, at the first of them, sends the process
// the signal WINGLESS_TEST_SIGNAL (a number), as `kill` from outside would, then creates the file
// WINGLESS_TEST_SIGNAL_SENT, so the test knows the step was reached. The steps:
//   display        the library's start, once it has the X display (its own handlers are in place)
//   open:NAME      the first opening of a file whose name ends in NAME (pictures, levels)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<int> sent{0};

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

bool ends_with(const char* s, const char* tail) {
    const size_t n = strlen(s), m = strlen(tail);
    return n >= m && strcmp(s + n - m, tail) == 0;
}

void signal_at(const char* step, const char* path) {
    const char* at = getenv("WINGLESS_TEST_SIGNAL_AT");
    const char* number = getenv("WINGLESS_TEST_SIGNAL");
    if (at == nullptr || number == nullptr || sent.load() != 0) return;
    if (path == nullptr ? strcmp(at, step) != 0
                        : strncmp(at, "open:", 5) != 0 || !ends_with(path, at + 5))
        return;
    if (sent.exchange(1) != 0) return;
    kill(getpid(), atoi(number));
    static const auto real_open = real<int (*)(const char*, int, ...)>("open");
    const char* mark = getenv("WINGLESS_TEST_SIGNAL_SENT");
    if (mark != nullptr) {
        const int fd = real_open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) close(fd);
    }
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    static const auto real_open = real<int (*)(const char*, int, ...)>("open");
    signal_at("open", path);
    return real_open(path, flags, mode);
}

struct _XDisplay;

extern "C" _XDisplay* XOpenDisplay(const char* name) {
    static const auto real_open_display = real<_XDisplay* (*)(const char*)>("XOpenDisplay");
    _XDisplay* display = real_open_display(name);
    signal_at("display", nullptr);
    return display;
}

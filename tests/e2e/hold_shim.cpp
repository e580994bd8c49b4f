// SPDX-License-Identifier: MIT
// Preloaded into the game by the sound window tests: holds up the opening of one file for as long
// as a flag file exists, so a test can see what the game does while that file is being read; or
// holds up the library's sound shutdown at the program's exit, so a test can hear what its mixer
// does meanwhile.
//   WINGLESS_HOLD_NAME       the file's name (the end of the path opened), e.g. music.dat
//   WINGLESS_HOLD_FLAG       while this file exists, opening it waits; WINGLESS_HOLD_FLAG.held is
//                            made once an open is waiting
//   WINGLESS_HOLD_SOUND_END  while this file exists, remove_sound waits; the same .held is made
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

namespace {

bool names_it(const char* path) {
    const char* name = getenv("WINGLESS_HOLD_NAME");
    if (name == nullptr || path == nullptr) return false;
    const size_t n = strlen(name), p = strlen(path);
    return p >= n && strcmp(path + p - n, name) == 0 && (p == n || path[p - n - 1] == '/');
}

// Waits while the flag file exists, after making FLAG.held.
void hold_on(const char* flag) {
    if (flag == nullptr || access(flag, F_OK) != 0) return;
    char held[4096];
    snprintf(held, sizeof held, "%s.held", flag);
    FILE* f = fopen(held, "w");
    if (f != nullptr) fclose(f);
    const timespec tick{0, 10 * 1000 * 1000};
    while (access(flag, F_OK) == 0) nanosleep(&tick, nullptr);
}

void hold(const char* path) {
    if (names_it(path)) hold_on(getenv("WINGLESS_HOLD_FLAG"));
}

using Open = int (*)(const char*, int, ...);

// The real call, after the hold; the mode is passed on only when the call has one.
int open_after_hold(const char* real_name, const char* path, int flags, va_list ap) {
    const Open real = reinterpret_cast<Open>(dlsym(RTLD_NEXT, real_name));
    const mode_t mode = (flags & O_CREAT) ? static_cast<mode_t>(va_arg(ap, int)) : 0;
    hold(path);
    return real(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int fd = open_after_hold("open", path, flags, ap);
    va_end(ap);
    return fd;
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const int fd = open_after_hold("open64", path, flags, ap);
    va_end(ap);
    return fd;
}

// The library's own exit handler calls it, after the program's static objects are gone.
void remove_sound() {
    hold_on(getenv("WINGLESS_HOLD_SOUND_END"));
    const auto real = reinterpret_cast<void (*)()>(dlsym(RTLD_NEXT, "remove_sound"));
    if (real != nullptr) real();
}

}  // extern "C"

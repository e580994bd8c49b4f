// SPDX-License-Identifier: MIT
// Preloaded into the game by bench/title_hitch.py: logs the moment each picture is put into the
// window (the library's X11 driver copies what is drawn to the screen with XShmPutImage or
// XPutImage), one line "T W H" each, T in CLOCK_MONOTONIC ns, to WINGLESS_FRAME_LOG.
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

namespace {

void note(unsigned w, unsigned h) {
    static FILE* log = [] {
        const char* path = getenv("WINGLESS_FRAME_LOG");
        return path == nullptr ? nullptr : fopen(path, "w");
    }();
    if (log == nullptr) return;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    fprintf(log, "%lld %u %u\n", ts.tv_sec * 1000000000LL + ts.tv_nsec, w, h);
    fflush(log);
}

}  // namespace

extern "C" {

// The X11 types are passed through untouched; only the sizes are read.
int XShmPutImage(void* dpy, unsigned long d, void* gc, void* image, int sx, int sy, int dx, int dy, unsigned w,
                 unsigned h, int send_event) {
    using F = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned, int);
    static const F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "XShmPutImage"));
    note(w, h);
    return real(dpy, d, gc, image, sx, sy, dx, dy, w, h, send_event);
}

int XPutImage(void* dpy, unsigned long d, void* gc, void* image, int sx, int sy, int dx, int dy, unsigned w,
              unsigned h) {
    using F = int (*)(void*, unsigned long, void*, void*, int, int, int, int, unsigned, unsigned);
    static const F real = reinterpret_cast<F>(dlsym(RTLD_NEXT, "XPutImage"));
    note(w, h);
    return real(dpy, d, gc, image, sx, sy, dx, dy, w, h);
}

}  // extern "C"

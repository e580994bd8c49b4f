// SPDX-License-Identifier: MIT
// Preloaded into the game (any build): how long after each timer tick its picture reaches the
// screen. The timer callback the game installs is wrapped to note when each tick came; the first
// copy to the library's screen after it notes the time since. On exit the samples (milliseconds,
// each with its tick's time in seconds on the monotonic clock) go to $WINGLESS_LATENCY_OUT, after
// a first line "first_frame SECONDS": when the first frame (the title) was copied to the screen.
#include <allegro.h>
#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;

void (*game_tick)() = nullptr;
std::atomic<long long> tick_at{0};  // nanoseconds on the monotonic clock; 0: shown already

const int most = 1 << 16;
double sample_ms[most];
double sample_when[most];
int samples = 0;
double first_frame = 0;

long long now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void timed_tick() {
    tick_at.store(now_ns());
    game_tick();
}

void shown() {
    if (first_frame == 0) first_frame = now_ns() / 1e9;
    const long long at = tick_at.exchange(0);
    if (at == 0 || samples >= most) return;
    sample_ms[samples] = (now_ns() - at) / 1e6;
    sample_when[samples] = at / 1e9;
    ++samples;
}

struct Report {
    ~Report() {
        const char* path = std::getenv("WINGLESS_LATENCY_OUT");
        if (path == nullptr) return;
        FILE* f = std::fopen(path, "w");
        if (f == nullptr) return;
        std::fprintf(f, "first_frame %.6f\n", first_frame);
        for (int i = 0; i < samples; ++i) std::fprintf(f, "%.6f %.4f\n", sample_when[i], sample_ms[i]);
        std::fclose(f);
    }
} report;

}  // namespace

extern "C" int install_int_ex(void (*proc)(), long speed) {
    using Install = int (*)(void (*)(), long);
    static const Install real = reinterpret_cast<Install>(dlsym(RTLD_NEXT, "install_int_ex"));
    if (game_tick == nullptr) {
        game_tick = proc;
        return real(timed_tick, speed);
    }
    return real(proc, speed);
}

extern "C" void blit(BITMAP* source, BITMAP* dest, int sx, int sy, int dx, int dy, int w, int h) {
    using Blit = void (*)(BITMAP*, BITMAP*, int, int, int, int, int, int);
    static const Blit real = reinterpret_cast<Blit>(dlsym(RTLD_NEXT, "blit"));
    real(source, dest, sx, sy, dx, dy, w, h);
    if (dest == screen) shown();
}

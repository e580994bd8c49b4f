// SPDX-License-Identifier: MIT
// The cost of showing a frame full screen on a display without a 640x480 mode: the 640x480
// frame copied to the screen at the largest whole scale that fits (show_fitted, as the game
// does), against the plain 640x480 copy the window makes, taken in turns on the same screen.
//   wingless-scaled-copy WxH [ROUNDS [FRAMES]]   (needs a display: bench/scaled_copy.sh gives one)
#include <allegro.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "main/screen_fit.h"

namespace {

double thread_cpu_us() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// Mean microseconds of the thread's CPU time a frame over `frames` copies: a busy machine's
// preemptions weigh on neither copy.
double time_copies(BITMAP* frame, const PictureFit& fit, int frames) {
    const double start = thread_cpu_us();
    for (int i = 0; i < frames; ++i) show_fitted(frame, screen, fit);
    return (thread_cpu_us() - start) / frames;
}

void report(const char* what, std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::printf("%s: min %.0f, median %.0f, max %.0f\n", what, v.front(), v[v.size() / 2], v.back());
}

}  // namespace

int main(int argc, char** argv) {
    int w = 0, h = 0;
    if (argc < 2 || std::sscanf(argv[1], "%dx%d", &w, &h) != 2 || w < 640 || h < 480) {
        std::fprintf(stderr, "usage: wingless-scaled-copy WxH [ROUNDS [FRAMES]]\n");
        return 2;
    }
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    const int frames = argc > 3 ? std::max(1, std::atoi(argv[3])) : 60;
    if (allegro_init() != 0) {
        std::fprintf(stderr, "wingless-scaled-copy: no display\n");
        return 1;
    }
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT, w, h, 0, 0) != 0) {
        std::fprintf(stderr, "wingless-scaled-copy: no %dx%d full screen: %s\n", w, h, allegro_error);
        return 1;
    }
    BITMAP* frame = create_bitmap(640, 480);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x) putpixel(frame, x, y, makecol(x % 256, y % 256, (x + y) % 256));
    const PictureFit scaled = fit_picture(w, h, 640, 480);
    PictureFit plain = scaled;
    plain.scale = 1;
    plain.left = (w - 640) / 2;
    plain.top = (h - 480) / 2;
    std::vector<double> plain_us, scaled_us, ratio;
    time_copies(frame, scaled, frames);  // warm up
    for (int r = 0; r < rounds; ++r) {
        plain_us.push_back(time_copies(frame, plain, frames));
        scaled_us.push_back(time_copies(frame, scaled, frames));
        ratio.push_back(scaled_us.back() / plain_us.back());
    }
    std::printf("%dx%d, scale %d, %d rounds of %d frames, us of CPU a frame:\n", w, h, scaled.scale, rounds, frames);
    report("  640x480 copy", plain_us);
    report("  scaled copy", scaled_us);
    std::sort(ratio.begin(), ratio.end());
    std::printf("  scaled / plain, by round: min %.1f, median %.1f, max %.1f\n", ratio.front(), ratio[ratio.size() / 2],
                ratio.back());
    destroy_bitmap(frame);
    return 0;
}
END_OF_MAIN()

// SPDX-License-Identifier: MIT
// What the pad costs the game's ticks: the poll every tick, and the look for a pad that every
// sixtieth tick makes (the library's joystick support started again). Needs a display:
//   xvfb-run -a build/bench/wingless-padlook [TICKS]
// With the window tests' pad (a FIFO held open, the shim preloaded) it measures a pad present:
//   WINGLESS_TEST_PAD=FIFO LD_PRELOAD=build/tests/libwingless_pad_shim.so xvfb-run -a ...
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "main/library_pad.h"

int main(int argc, char** argv) {
    const int ticks = argc > 1 ? std::max(60, std::atoi(argv[1])) : 6000;
    if (allegro_init() != 0 || install_timer() != 0) {
        std::fprintf(stderr, "wingless-padlook: no display\n");
        return 1;
    }
    install_library_pad();
    std::vector<double> us(static_cast<size_t>(ticks));
    for (double& t : us) {
        const auto start = std::chrono::steady_clock::now();
        poll_library_pad();
        t = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    // Every sixtieth poll looks for the pad again; the others only read it.
    std::vector<double> look, read;
    for (size_t k = 0; k < us.size(); ++k) ((k + 1) % 60 == 0 ? look : read).push_back(us[k]);
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    std::printf("pad %s: %d ticks; poll median %.2f us; look again median %.0f us, longest %.0f us\n",
                library_pad_state().sticks > 0 ? "present" : "absent", ticks, median(read), median(look),
                *std::max_element(look.begin(), look.end()));
    return 0;
}
END_OF_MAIN()

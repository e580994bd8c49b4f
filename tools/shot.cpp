// SPDX-License-Identifier: MIT
// Renders, without a window, the frame the game shows after a scripted input, and writes it as PNG.
//   wingless-shot [--pass K] [--start play|title|help] SCRIPT OUT.png
// SCRIPT is a replay script ("-" or an empty file: no tick at all); it runs in a directory holding
// the content, like the game. The frame is the last one the frame loop showed, pointer included.
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "main/game.h"
#include "headless/png_file.h"
#include "headless/headless.h"
#include "headless/state_line.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: wingless-shot [--pass K] [--start play|title|help] SCRIPT OUT.png\n");
    return 2;
}

// The frame the screen would hold: a copy of every frame the loop shows.
BITMAP* shown = nullptr;

void keep_frame(void*, BITMAP* frame) {
    if (shown == nullptr) shown = create_bitmap(frame->w, frame->h);
    if (shown != nullptr) blit(frame, shown, 0, 0, 0, 0, frame->w, frame->h);
}

int run(int argc, char** argv) {
    long long pass = 1;
    std::string start = "play";
    std::vector<std::string> paths;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--pass") {
            if (++a >= argc) return usage();
            char* end = nullptr;
            pass = std::strtoll(argv[a], &end, 10);
            if (*argv[a] == '\0' || *end != '\0' || pass < 1 || pass > 1000000) return usage();
        } else if (arg == "--start") {
            if (++a >= argc) return usage();
            start = argv[a];
            if (start != "play" && start != "title" && start != "help") return usage();
        } else if (arg == "-" || (!arg.empty() && arg[0] != '-')) {
            paths.push_back(arg);
        } else {
            return usage();
        }
    }
    if (paths.size() != 2) return usage();

    Script script;
    std::string text, error;
    if (!read_script_file(paths[0], text)) {
        std::fprintf(stderr, "wingless-shot: cannot read %s\n", paths[0].c_str());
        return 2;
    }
    if (!parse_script(text, script, error)) {
        std::fprintf(stderr, "wingless-shot: %s: %s\n", paths[0].c_str(), error.c_str());
        return 2;
    }

    static GameState g;  // large, and it lives for the whole run
    Headless h;
    h.script = &script;
    h.print_states = false;
    const int status = headless_start(g, h);
    if (status >= 0) return status;
    g.platform.draw_frames = 1;
    g.platform.show_frame = keep_frame;

    if (start == "play") start_game(g);  // as the title's Play button does
    if (start == "help") g.screen_state = SCREEN_HELP;

    // As the game's loop, with the script's ticks owed K at a time. Once they have run, one more
    // pass with nothing owed shows what the screen then settles on (the title after ESC, say).
    while (ticks_left(h) > 0 && g.quit_flag == 0 && g.end_status < 0) {
        speed_counter.store(static_cast<int>(std::min(pass, ticks_left(h))));
        run_frame_pass(g);
    }
    if (g.quit_flag == 0 && g.end_status < 0) {
        speed_counter.store(0);
        run_frame_pass(g);
    }
    if (shown == nullptr) {
        std::fprintf(stderr, "wingless-shot: the game ended before it showed a frame\n");
        return g.end_status > 0 ? g.end_status : 1;
    }
    std::string png_error;
    if (!write_png(paths[1], shown, false, png_error)) {
        std::fprintf(stderr, "wingless-shot: cannot write %s: %s\n", paths[1].c_str(), png_error.c_str());
        return 2;
    }
    return g.end_status > 0 ? g.end_status : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    std::fflush(stdout);
    return status;
}
END_OF_MAIN()

// SPDX-License-Identifier: MIT
// Runs the game logic without a window on a scripted input, one JSON line per tick.
//   wingless-replay [--pass K] SCRIPT
//   wingless-replay --dump [SCRIPT]
#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "main/game.h"
#include "headless/headless.h"
#include "headless/state_line.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: wingless-replay [--pass K] SCRIPT\n       wingless-replay --dump [SCRIPT]\n");
    return 2;
}

// Prints one JSON object per line for each object of each level; slots count from 0. A sprite
// without a name becomes a bare null.
void dump_levels(const GameState& g) {
    for (int slot = 0; slot < level_files; ++slot) {
        const std::vector<object>& list = g.level_set.levels[slot].object_list;
        for (size_t i = 0; i < list.size(); ++i) {
            const object& o = list[i];
            const char* name = sprite_name(g.sprites, o.sprite);
            std::printf(
                "{\"level\":%d,\"i\":%zu,\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"type\":%d,\"playerx\":%d,"
                "\"playery\":%d,\"solid\":%d,\"text\":%d,\"sprite\":%s}\n",
                slot, i, o.x, o.y, o.w, o.h, o.type, o.playerx, o.playery, o.solid, o.text,
                name != nullptr ? json_string(name).c_str() : "null");
        }
    }
}

// Returns 2 for a bad command line or script, else the status from headless_start or the game's
// end_status, or 0 when the script runs out.
int run(int argc, char** argv) {
    bool dump = false;
    long long pass = 1;
    std::string script_path;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--dump") {
            dump = true;
        } else if (arg == "--pass") {
            if (++a >= argc) return usage();
            char* end = nullptr;
            pass = std::strtoll(argv[a], &end, 10);
            // For "12x" strtoll stops at the x, so *end is not the terminator and the value is
            // refused. The upper bound also keeps the later cast to int lossless.
            if (*argv[a] == '\0' || *end != '\0' || pass < 1 || pass > 1000000) return usage();
        } else if (script_path.empty() && !arg.empty() && arg[0] != '-') {
            // A second path fails the empty() test above and ends in usage.
            script_path = arg;
        } else {
            return usage();
        }
    }
    if (script_path.empty() && !dump) return usage();

    Script script;
    if (!script_path.empty()) {
        std::string text, error;
        if (!read_script_file(script_path, text)) {
            std::fprintf(stderr, "wingless-replay: cannot read %s\n", script_path.c_str());
            return 2;
        }
        if (!parse_script(text, script, error)) {
            std::fprintf(stderr, "wingless-replay: %s: %s\n", script_path.c_str(), error.c_str());
            return 2;
        }
    }

    static GameState g;  // large, and it lives for the whole run
    Headless h;
    h.script = &script;
    const int status = headless_start(g, h);
    // A negative status means the start worked and the run goes on; zero or more is already the
    // exit status.
    if (status >= 0) return status;
    std::printf("%s\n", start_line(g).c_str());
    if (dump) {
        dump_levels(g);
        return 0;
    }

    // As the title's Play button does; the hover flags stay as they are.
    start_game(g);
    for (;;) {
        // Tested before the ticks left, so a quit raised during the script's last pass still gets
        // its event line.
        if (g.quit_flag != 0) {
            std::printf("{\"t\":%d,\"event\":\"quit\"}\n", h.tick);
            return 0;
        }
        // With --pass 4 and 3 ticks left, the counter is set to 3.
        const long long left = ticks_left(h);
        if (left == 0) return 0;
        // Owe no more ticks than the script can feed.
        speed_counter.store(static_cast<int>(std::min(pass, left)));
        run_frame_pass(g);
        // Stays negative while play goes on. Zero is a win and prints an event; a higher value
        // ends the run with that exit status and no line here.
        if (g.end_status >= 0) {
            if (g.end_status == 0) std::printf("{\"t\":%d,\"event\":\"win\"}\n", h.tick);
            return g.end_status;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    std::fflush(stdout);
    return status;
}
// Allegro's macro, which must follow main on platforms where the library supplies the real entry
// point.
END_OF_MAIN()

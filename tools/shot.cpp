// Renders, without a window, the frame the game shows after a scripted input, and writes it as PNG.
//   wingless-shot [--pass K] [--start play|title|help] SCRIPT OUT.png
// SCRIPT is a replay script ("-" or an empty file: no tick at all); it runs in a directory holding
// the content, like the game. The frame is the last one the frame loop showed, pointer included.
#include <allegro.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "main/game.h"
#include "script.h"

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

void put_u32(std::string& out, unsigned long v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xff);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
    put_u32(out, data.size());
    std::string body = std::string(type, 4) + data;
    out += body;
    put_u32(out, crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
}

// An 8-bit RGB PNG, one IDAT, no filtering.
bool write_png(BITMAP* b, const std::string& path) {
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<size_t>(b->h) * (1 + 3 * static_cast<size_t>(b->w)));
    for (int y = 0; y < b->h; ++y) {
        raw.push_back(0);
        for (int x = 0; x < b->w; ++x) {
            const int c = getpixel(b, x, y);
            raw.push_back(static_cast<unsigned char>(getr32(c)));
            raw.push_back(static_cast<unsigned char>(getg32(c)));
            raw.push_back(static_cast<unsigned char>(getb32(c)));
        }
    }
    uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<unsigned char> packed(packed_size);
    if (compress2(packed.data(), &packed_size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;

    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header;
    put_u32(header, static_cast<unsigned long>(b->w));
    put_u32(header, static_cast<unsigned long>(b->h));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter choice, no interlace
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packed_size));
    put_chunk(png, "IEND", "");

    std::ofstream out(path, std::ios::binary);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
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
    if (!write_png(shown, paths[1])) {
        std::fprintf(stderr, "wingless-shot: cannot write %s\n", paths[1].c_str());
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

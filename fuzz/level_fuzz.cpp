// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as a level file, through the real loader, then a few hundred play
// ticks of that level with the keys taken from the same bytes.
//
// The keys of tick t come from the byte t places from the end of the input (wrapping), so a
// comment line appended to a level ("# ...") steers the fly without changing the level.
// Bits of that byte: 0x01 left, 0x02 right, 0x04 up, 0x08 down, 0x10 X, 0x20 ENTER;
// P needs 0xC0 both set (never in plain text, so the seeds are not paused at once); 0xFF is ESC
// alone.
//
// On inputs of plain ASCII text the loader's records are also checked against the library's own
// configuration reader (reference_load below), which the loader must agree with.

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "level_play.h"
#include "map/map.h"

namespace {

const int ticks_per_input = 300;
const int draw_every = 100;

std::string level_path;
SpriteSet* sprites = nullptr;  // loaded once when WINGLESS_FUZZ_CONTENT names a content directory
BITMAP* back_buffer = nullptr;

void quiet_message(void* ctx, const char*) { ++*static_cast<int*>(ctx); }

// The level reader as the library's configuration reader sees the file.
int reference_load(MAP& map, const char* filename) {
    if (!exists(filename)) return LOAD_NO_FILE;
    push_config_state();
    set_config_file(filename);
    const int objects = read_config_int("MAIN", "objects", -1);
    if (objects < 0) {
        pop_config_state();
        return LOAD_BAD_COUNT;
    }
    const int playerx = read_config_int("MAIN", "playerx", -1);
    const int playery = read_config_int("MAIN", "playery", -1);
    for (long long i = 0; i <= objects; ++i) {
        const std::string section = "object-" + std::to_string(i + 1);
        const char* sec = section.c_str();
        object o;
        o.type = read_config_int(sec, "type", -1);
        if (o.type == -1) break;
        o.x = read_config_int(sec, "x", -1);
        o.y = read_config_int(sec, "y", -1);
        o.h = read_config_int(sec, "h", -1);
        o.w = read_config_int(sec, "w", -1);
        o.solid = read_config_int(sec, "solid", 0);
        o.playerx = playerx;
        o.playery = playery;
        o.text = read_config_int(sec, "text", 0);
        map.object_list.push_back(o);
    }
    pop_config_state();
    return LOAD_OK;
}

// Plain ASCII text without NUL, small enough for the library's slow lookups.
bool comparable(const uint8_t* data, size_t size) {
    if (size > 4096) return false;
    if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) return false;
    for (size_t i = 0; i < size; ++i)
        if (data[i] == 0 || data[i] >= 0x80) return false;
    return true;
}

bool same(const object& a, const object& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h && a.type == b.type &&
           a.playerx == b.playerx && a.playery == b.playery && a.solid == b.solid && a.text == b.text;
}

void check_against_reference(int result, const MAP& map) {
    MAP ref;
    const int expected = reference_load(ref, level_path.c_str());
    bool ok = expected == result && ref.object_list.size() == map.object_list.size();
    for (size_t i = 0; ok && i < ref.object_list.size(); ++i) ok = same(ref.object_list[i], map.object_list[i]);
    if (!ok) {
        std::fprintf(stderr, "load_map disagrees with the configuration reader: %d/%zu objects, reader %d/%zu\n",
                     result, map.object_list.size(), expected, ref.object_list.size());
        std::abort();
    }
}

// The keys of one tick from one input byte (see the top of the file).
unsigned keys_of(uint8_t b) {
    if (b == 0xFF) return HOLD_ESC;
    unsigned held = b & (HOLD_LEFT | HOLD_RIGHT | HOLD_UP | HOLD_DOWN | HOLD_X | HOLD_ENTER);
    if ((b & 0xC0) == 0xC0) held |= HOLD_P;
    return held;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    const char* dir = std::getenv("TMPDIR");
    level_path = std::string(dir != nullptr ? dir : "/tmp") + "/wingless-fuzz-" + std::to_string(getpid()) + ".kmp";

    // With pictures the play frames are drawn too; without them the objects have no sprites.
    const char* content = std::getenv("WINGLESS_FUZZ_CONTENT");
    char here[4096];
    if (content != nullptr && getcwd(here, sizeof here) != nullptr && chdir(content) == 0) {
        static GameState loader;
        int messages = 0;
        loader.platform.ctx = &messages;
        loader.platform.message = quiet_message;
        if (load_sprite_set(loader) == 0) {
            sprites = &loader.sprites;
            back_buffer = create_bitmap(640, 480);
        } else {
            std::fprintf(stderr, "level_fuzz: no pictures in %s, running without sprites\n", content);
        }
        if (chdir(here) != 0) std::abort();  // the corpus paths may be relative
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* f = std::fopen(level_path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    GameState g;
    int messages = 0;
    g.platform.ctx = &messages;
    g.platform.message = quiet_message;
    g.platform.draw_frames = 0;
    if (sprites != nullptr) g.sprites = *sprites;

    // The level twice: its door leads to its copy, whose door wins the game.
    const int result = load_map(g.level_set.levels[0], level_path.c_str());
    if (comparable(data, size)) check_against_reference(result, g.level_set.levels[0]);
    if (result < 0 || g.level_set.levels[0].object_list.empty()) return 0;  // refused at start-up
    load_map(g.level_set.levels[1], level_path.c_str());
    g.back_buffer = back_buffer;
    prepare_play(g, 2);
    for (int t = 0; t < ticks_per_input; ++t) {
        hold_keys(g, keys_of(data[size - 1 - static_cast<size_t>(t) % size]));
        play_tick(g);
        if (g.end_status >= 0 || g.quit_flag != 0) break;
        if (g.screen_state != SCREEN_PLAY) start_game(g);  // back at the title: the player clicks Play
        if (back_buffer != nullptr && t % draw_every == 0) draw_play_frame(g);
    }
    hold_keys(g, 0);
    return 0;
}

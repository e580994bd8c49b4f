// SPDX-License-Identifier: MIT
// The real frame loop in a real window: the library set up as the game sets it up, the timer
// callback at 30 a second waking the loop as the game's does, then frame passes on the play
// screen of the largest level for a while, counting the ticks run. Also the start-up time to the
// first title frame and the resident memory. Sound is started as the game starts it (after the
// first frame); the measured window begins once it and the ticks owed meanwhile have settled.
// During the window UP is held, so the fly jumps and lands again and again and its sounds are
// played (counted as they come).
//   wingless-tickrate CONTENT_DIR [SECONDS]      (needs a display: bench/tickrate.sh gives one)
#include <allegro.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "bench_game.h"
#include "desktop/desktop.h"
#include "main/library_sound.h"
#include "main/rest.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Counts {
    long long ticks = 0;
    Clock::time_point first_tick, last_tick;
    long long frames = 0;
    long long messages = 0;
    long long sounds = 0;
    LibrarySound* sound = nullptr;  // null: silent
};

void count_tick(void* ctx) {
    Counts& c = *static_cast<Counts*>(ctx);
    c.last_tick = Clock::now();
    if (c.ticks++ == 0) c.first_tick = c.last_tick;
}
void count_frame(void* ctx, BITMAP* frame) {
    static_cast<Counts*>(ctx)->frames++;
    if (screen != nullptr) blit(frame, screen, 0, 0, 0, 0, 640, 480);
}
// A death's message box would stop the loop; the measurement counts it instead.
void count_message(void* ctx, const char*) { static_cast<Counts*>(ctx)->messages++; }
void count_sound(void* ctx, int sound) {
    Counts& c = *static_cast<Counts*>(ctx);
    c.sounds++;
    if (c.sound != nullptr) play_library_sound(*c.sound, sound);
}
int window_mode(void*, int mode) {
    return set_gfx_mode(mode == MODE_FULLSCREEN ? GFX_AUTODETECT : GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0);
}

void timer_tick() {
    increment_speed_counter();
    wake_frame_loop();
}
void wait_for_change(void*) { wait_for_wake(); }

// The game's loop for a while: passes, resting between them as the game does.
void run_for(GameState& g, double seconds) {
    const Clock::time_point began = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - began).count() < seconds && stop_signal() == 0) {
        run_frame_pass(g);
        rest_until_change(g);
    }
}
END_OF_FUNCTION(timer_tick)

// A line of /proc/self/status, such as "VmHWM".
std::string status_line(const char* name) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, std::strlen(name), name) == 0) return line;
    return std::string(name) + ": ?";
}

// Seconds from the process's start (kernel clock ticks, 10 ms apart) to now.
double seconds_since_exec() {
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    const char* p = text.c_str() + close + 2;
    for (int field = 3; field < 22; ++field) p = std::strchr(p, ' ') + 1;
    const double start = std::strtod(p, nullptr) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::ifstream up("/proc/uptime");
    double uptime = 0;
    up >> uptime;
    return uptime - start;
}

}  // namespace

int main(int argc, char** argv) {
    const Clock::time_point entered = Clock::now();
    const double before_main = seconds_since_exec();
    if (argc < 2) {
        std::fprintf(stderr, "usage: wingless-tickrate CONTENT_DIR [SECONDS]\n");
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 12.0;

    if (allegro_init() != 0 || install_keyboard() != 0 || install_timer() != 0 || install_mouse() < 0) {
        std::fprintf(stderr, "wingless-tickrate: cannot set up the library (is a display available?)\n");
        return 1;
    }
    install_stop_signals();
    end_when_display_lost("wingless-tickrate");
    static GameState g;
    static Counts counts;
    g.platform.ctx = &counts;
    g.platform.message = count_message;
    g.platform.set_mode = window_mode;
    g.platform.show_frame = count_frame;
    g.platform.before_tick = count_tick;
    g.platform.play_sound = count_sound;
    g.platform.wait_for_change = wait_for_change;
    LOCK_FUNCTION(timer_tick);
    if (install_int_ex(timer_tick, BPS_TO_TIMER(g.ticks_per_second)) != 0) return 1;
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) != 0) {
        std::fprintf(stderr, "wingless-tickrate: no 640x480 window\n");
        return 1;
    }
    if (!load_game(g, argv[1])) return 1;
    while (counts.frames == 0 && stop_signal() == 0) run_frame_pass(g);
    const double startup = std::chrono::duration<double>(Clock::now() - entered).count();
    // As the game does: the sound starts once the first frame is on screen.
    static LibrarySound sound;
    const Clock::time_point sound_began = Clock::now();
    const bool heard = start_library_sound(sound, "sounds.dat", "music.dat");
    const double sound_startup = std::chrono::duration<double>(Clock::now() - sound_began).count();
    std::printf("start-up to the first title frame: %.1f ms (+ %.0f ms from exec to main, 10 ms steps)\n",
                startup * 1e3, before_main * 1e3);
    std::printf("then the sound started (the driver; the archives are read on their own thread): %.1f ms\n", sound_startup * 1e3);
    std::printf("after start-up: %s, %s\n", status_line("VmRSS").c_str(), status_line("VmHWM").c_str());

    const int level = largest_level(g);
    play_level(g, level);
    counts.sound = heard ? &sound : nullptr;
    g.platform.held.key[KEY_UP] = 1;
    // Two seconds of play first: the ticks owed while the sound started run, and the first tune
    // is under way. The window starts after them.
    run_for(g, 2.0);
    counts = Counts{};
    counts.sound = heard ? &sound : nullptr;
    const int owed_before = speed_counter.load();
    const Clock::time_point began = Clock::now();
    double elapsed = 0;
    while (elapsed < seconds && stop_signal() == 0) {
        run_frame_pass(g);
        rest_until_change(g);
        elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    }
    const int owed_after = speed_counter.load();
    const double rate = static_cast<double>(counts.ticks) / elapsed;
    std::printf("level %d (%d objects), %.2f s of the frame loop: %lld ticks run (%d owed before, %d after), "
                "%lld frames, %lld deaths\n",
                level + 1, g.level_set.object_count[level], elapsed, counts.ticks, owed_before, owed_after,
                counts.frames, counts.messages);
    std::printf("ticks per second: %.3f, ratio to 30: %.5f (%+.3f%%), frames per second: %.0f\n", rate,
                rate / 30.0, (rate / 30.0 - 1.0) * 100.0, static_cast<double>(counts.frames) / elapsed);
    // Whole ticks over the window are coarse (1 in 360 over 12 s); the spacing between the first
    // and the last tick run is exact to the loop's latency, well under a millisecond here.
    const double span = std::chrono::duration<double>(counts.last_tick - counts.first_tick).count();
    if (counts.ticks > 1 && span > 0) {
        const double spaced = static_cast<double>(counts.ticks - 1) / span;
        std::printf("first to last tick: %lld ticks in %.4f s, %.4f per second, ratio to 30: %.5f (%+.3f%%)\n",
                    counts.ticks - 1, span, spaced, spaced / 30.0, (spaced / 30.0 - 1.0) * 100.0);
    }
    std::printf("sound: %s, %lld sounds made\n", heard ? "on" : "off (no device)", counts.sounds);
    std::printf("after play: %s, %s\n", status_line("VmRSS").c_str(), status_line("VmHWM").c_str());
    clean_up(g);
    return exit_status_after(0);
}
END_OF_MAIN()

// SPDX-License-Identifier: MIT
// The cost of one play frame and one play tick, headless, on the largest level, beside the
// least a frame can cost here: copying a 640x480 32-bit buffer to the screen and clearing it.
//   wingless-bench CONTENT_DIR [benchmark flags]
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "bench_game.h"

namespace {

GameState* game = nullptr;
BITMAP* fake_screen = nullptr;  // stands in for the screen: the frame is copied here

void show_on_fake_screen(void*, BITMAP* frame) { blit(frame, fake_screen, 0, 0, 0, 0, 640, 480); }
void no_message(void*, const char*) {}

// The frame floor: one copy of the buffer to the screen and one clear.
void frame_floor(BITMAP* buffer) {
    blit(buffer, fake_screen, 0, 0, 0, 0, 640, 480);
    clear_to_color(buffer, 0);
}

// A play frame as the game builds and shows it.
void play_frame() {
    draw_play_frame(*game);
    present_frame(*game);
}

// The same frame with the sky copied instead of drawn masked: it has no mask pixel, so the
// pixels are the same. The drawing skips a missing picture, so the sky is lent out meanwhile.
void play_frame_sky_copied() {
    BITMAP* sky = game->sprites.bac_bluesky;
    blit(sky, game->back_buffer, 0, 0, 0, 0, 640, 480);
    game->sprites.bac_bluesky = nullptr;
    draw_play_frame(*game);
    game->sprites.bac_bluesky = sky;
    present_frame(*game);
}

void BM_FrameFloor(benchmark::State& state) {
    BITMAP* buffer = create_bitmap(640, 480);
    clear_to_color(buffer, makecol(40, 90, 200));
    for (auto _ : state) {
        frame_floor(buffer);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(buffer);
}

void BM_PlayFrame(benchmark::State& state) {
    for (auto _ : state) {
        play_frame();
        benchmark::ClobberMemory();
    }
}

double thread_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The floor and a frame taken in turns, in this thread's CPU time, so that neither a busy moment
// of the shared machine nor a preemption weighs on one side only. Counter "ratio": frame / floor.
template <void (*frame)()>
void BM_FrameOverFloor(benchmark::State& state) {
    BITMAP* buffer = create_bitmap(640, 480);
    clear_to_color(buffer, makecol(40, 90, 200));
    double floor_s = 0, frame_s = 0;
    for (auto _ : state) {
        const double a = thread_seconds();
        frame_floor(buffer);
        benchmark::ClobberMemory();
        const double b = thread_seconds();
        frame();
        benchmark::ClobberMemory();
        const double c = thread_seconds();
        floor_s += b - a;
        frame_s += c - b;
    }
    destroy_bitmap(buffer);
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_us"] = floor_s / n * 1e6;
    state.counters["frame_us"] = frame_s / n * 1e6;
    state.counters["ratio"] = frame_s / floor_s;
}

// The background alone, drawn masked as every picture is, and copied.
void BM_SkyMasked(benchmark::State& state) {
    for (auto _ : state) {
        draw_sprite(game->back_buffer, game->sprites.bac_bluesky, 0, 0);
        benchmark::ClobberMemory();
    }
}

void BM_SkyCopy(benchmark::State& state) {
    for (auto _ : state) {
        blit(game->sprites.bac_bluesky, game->back_buffer, 0, 0, 0, 0, 640, 480);
        benchmark::ClobberMemory();
    }
}

void BM_PlayTick(benchmark::State& state) {
    // The fly walks right; the robots patrol. A death puts it back at the start: the level
    // stays busy for as long as the benchmark runs.
    game->platform.held.key[KEY_RIGHT] = 1;
    for (auto _ : state) {
        play_tick(*game);
        benchmark::ClobberMemory();
    }
    game->platform.held.key[KEY_RIGHT] = 0;
}

// Repeated and taken as medians: the machine is shared, and a busy moment should not decide.
#define WINGLESS_BENCH(...) BENCHMARK(__VA_ARGS__)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true)
WINGLESS_BENCH(BM_FrameFloor);
WINGLESS_BENCH(BM_PlayFrame);
WINGLESS_BENCH(BM_FrameOverFloor<play_frame>)->Name("BM_FrameOverFloor");
WINGLESS_BENCH(BM_FrameOverFloor<play_frame_sky_copied>)->Name("BM_FrameOverFloor_SkyCopied");
WINGLESS_BENCH(BM_SkyMasked);
WINGLESS_BENCH(BM_SkyCopy);
WINGLESS_BENCH(BM_PlayTick);

// Keeps the median time per iteration and the median ratio of each benchmark.
class Keeper : public benchmark::ConsoleReporter {
public:
    Keeper() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns, ratio;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            if (r.aggregate_name != "median") continue;
            const std::string& name = r.run_name.function_name;
            ns[name] = r.GetAdjustedRealTime();
            if (r.counters.count("ratio")) ratio[name] = r.counters.at("ratio");
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wingless-bench CONTENT_DIR [benchmark flags]\n");
        return 2;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    static GameState g;
    g.platform.message = no_message;
    g.platform.show_frame = show_on_fake_screen;
    if (!load_game(g, argv[1])) return 1;
    fake_screen = create_bitmap(640, 480);
    const int level = largest_level(g);
    play_level(g, level);
    // Some ticks first, so the fly stands and the robots are under way.
    for (int t = 0; t < 60; ++t) play_tick(g);
    game = &g;
    std::printf("largest level: %d (%d objects)\n", level + 1, g.level_set.object_count[level]);

    Keeper keeper;
    benchmark::RunSpecifiedBenchmarks(&keeper);
    auto ratio = [&](const char* name) { return keeper.ratio.count(name) ? keeper.ratio[name] : 0.0; };
    if (ratio("BM_FrameOverFloor") > 0)
        std::printf("play frame / floor: %.2f (goal: at most 4)\n", ratio("BM_FrameOverFloor"));
    if (ratio("BM_FrameOverFloor_SkyCopied") > 0)
        std::printf("play frame with the sky copied / floor: %.2f\n", ratio("BM_FrameOverFloor_SkyCopied"));
    if (keeper.ns.count("BM_PlayTick"))
        std::printf("play tick: %.4f%% of a 33.3 ms tick (goal: well under 1%%)\n",
                    keeper.ns["BM_PlayTick"] / (1e9 / 30.0) * 100.0);
    benchmark::Shutdown();
    clean_up(g);
    destroy_bitmap(fake_screen);
    return 0;
}

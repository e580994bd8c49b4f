// The cost of one play frame and one play tick, headless, on the largest level, beside the
// least a frame can cost here: copying a 640x480 32-bit buffer to the screen and clearing it.
//   wingless-bench CONTENT_DIR [benchmark flags]
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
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

void BM_FrameFloor(benchmark::State& state) {
    BITMAP* buffer = create_bitmap(640, 480);
    clear_to_color(buffer, makecol(40, 90, 200));
    for (auto _ : state) {
        blit(buffer, fake_screen, 0, 0, 0, 0, 640, 480);
        clear_to_color(buffer, 0);
        benchmark::ClobberMemory();
    }
    destroy_bitmap(buffer);
}

void BM_PlayFrame(benchmark::State& state) {
    for (auto _ : state) {
        draw_play_frame(*game);
        present_frame(*game);
        benchmark::ClobberMemory();
    }
}

// The floor and the play frame taken in turns, so a busy moment of the shared machine weighs on
// both alike; the counter "ratio" is the play frame's time over the floor's.
void BM_FrameOverFloor(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    BITMAP* buffer = create_bitmap(640, 480);
    clear_to_color(buffer, makecol(40, 90, 200));
    Clock::duration floor{}, frame{};
    for (auto _ : state) {
        const Clock::time_point a = Clock::now();
        blit(buffer, fake_screen, 0, 0, 0, 0, 640, 480);
        clear_to_color(buffer, 0);
        benchmark::ClobberMemory();
        const Clock::time_point b = Clock::now();
        draw_play_frame(*game);
        present_frame(*game);
        benchmark::ClobberMemory();
        const Clock::time_point c = Clock::now();
        floor += b - a;
        frame += c - b;
    }
    destroy_bitmap(buffer);
    using us = std::chrono::duration<double, std::micro>;
    const double n = static_cast<double>(state.iterations());
    state.counters["floor_us"] = us(floor).count() / n;
    state.counters["frame_us"] = us(frame).count() / n;
    state.counters["ratio"] = us(frame).count() / us(floor).count();
}

// The background alone, drawn masked as every picture is, and copied: the sky has no mask
// pixel, so both give the same frame.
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
    key[KEY_RIGHT] = 1;
    for (auto _ : state) {
        play_tick(*game);
        benchmark::ClobberMemory();
    }
    key[KEY_RIGHT] = 0;
}

// Repeated and taken as medians: the machine is shared, and a busy moment should not decide.
BENCHMARK(BM_FrameFloor)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayFrame)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_FrameOverFloor)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_SkyMasked)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_SkyCopy)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);
BENCHMARK(BM_PlayTick)->MinTime(0.3)->Repetitions(7)->ReportAggregatesOnly(true);

// Keeps the time per iteration of each benchmark for the ratios printed at the end.
class Keeper : public benchmark::ConsoleReporter {
public:
    Keeper() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns;
    double ratio = 0;
    void ReportRuns(const std::vector<Run>& runs) override {
        // The median of the repetitions when there are some, else the one run.
        for (const Run& r : runs) {
            const std::string& name = r.run_name.function_name;
            if (r.aggregate_name == "median" || (r.run_type == Run::RT_Iteration && !ns.count(name)))
                ns[name] = r.GetAdjustedRealTime();
            if (r.aggregate_name == "median" && r.counters.count("ratio")) ratio = r.counters.at("ratio");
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
    const double floor_ns = keeper.ns["BM_FrameFloor"];
    const double frame_ns = keeper.ns["BM_PlayFrame"];
    const double tick_ns = keeper.ns["BM_PlayTick"];
    if (floor_ns > 0 && frame_ns > 0)
        std::printf("play frame / floor, separate runs: %.2f\n", frame_ns / floor_ns);
    if (keeper.ratio > 0)
        std::printf("play frame / floor, taken in turns: %.2f (goal: at most 4)\n", keeper.ratio);
    if (tick_ns > 0)
        std::printf("play tick: %.4f%% of a 33.3 ms tick (goal: well under 1%%)\n",
                    tick_ns / (1e9 / 30.0) * 100.0);
    benchmark::Shutdown();
    clean_up(g);
    destroy_bitmap(fake_screen);
    return 0;
}

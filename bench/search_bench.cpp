// SPDX-License-Identifier: MIT
// The route search as the level editor runs it: one search per level file, from a fresh start,
// timed on this one thread. The goal: a route for each shipped level within 5 s on one core.
//   wingless-search-bench LEVEL.kmp... [benchmark flags]
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "levelkit/levelkit.h"

namespace {

void find(benchmark::State& state, const std::vector<object>& list) {
    SearchResult r;
    for (auto _ : state) {
        r = find_route(list, SearchLimits{});
        benchmark::DoNotOptimize(r.ticks);
    }
    state.counters["route_ticks"] = static_cast<double>(r.ticks);
    state.counters["states"] = static_cast<double>(r.states);
    if (r.outcome != ROUTE_FOUND) state.SkipWithError("no route found");
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    install_allegro(SYSTEM_NONE, &errno, atexit);
    static std::vector<std::vector<object>> levels;
    levels.reserve(static_cast<size_t>(argc));
    for (int a = 1; a < argc; ++a) {
        std::vector<object> list;
        if (read_level(argv[a], list) != LOAD_OK) {
            std::fprintf(stderr, "wingless-search-bench: cannot load %s\n", argv[a]);
            return 1;
        }
        levels.push_back(list);
        benchmark::RegisterBenchmark(argv[a], find, levels.back())->Unit(benchmark::kMillisecond)->Iterations(3);
    }
    if (levels.empty()) {
        std::fprintf(stderr, "usage: wingless-search-bench LEVEL.kmp... [benchmark flags]\n");
        return 2;
    }
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

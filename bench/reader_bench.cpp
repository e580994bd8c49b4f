// SPDX-License-Identifier: MIT
// The level reader over large legal levels: the shipped level padded to 1, 2 and 4 MiB (the
// reader's limit) with short lines, with long lines and with many small sections. Each file is
// written once to a scratch directory and read with load_map, as the game and the editor read it.
//   wingless-reader-bench LEVEL.kmp [benchmark flags]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "map/map.h"

namespace {

std::string base_level;  // the level every file starts with
std::string scratch_dir;
std::vector<std::string> written;

enum { SHORT_LINES = 0, LONG_LINES = 1, MANY_SECTIONS = 2 };
const char* const shape_names[] = {"short_lines", "long_lines", "many_sections"};

// One line of filler of each shape; the last is cut to make the size exact.
std::string filler(int shape, long n) {
    switch (shape) {
        case SHORT_LINES: return "\n";
        case LONG_LINES: return "#" + std::string(65534, 'x') + "\n";
        default: return "[extra-" + std::to_string(n) + "]\nx = " + std::to_string(n) + "\n";
    }
}

std::string level_file(int shape, long mib) {
    const std::string path = scratch_dir + "/" + shape_names[shape] + "_" + std::to_string(mib) + ".kmp";
    std::string text = base_level;
    const size_t size = static_cast<size_t>(mib) * 1024 * 1024;
    for (long n = 0; text.size() < size; ++n) text += filler(shape, n);
    text.resize(size);
    text.back() = '\n';
    std::ofstream(path, std::ios::binary) << text;
    written.push_back(path);
    return path;
}

void BM_ReadLevel(benchmark::State& state) {
    const int shape = static_cast<int>(state.range(0));
    const long mib = static_cast<long>(state.range(1));
    const std::string path = level_file(shape, mib);
    state.SetLabel(std::string(shape_names[shape]) + ", " + std::to_string(mib) + " MiB");
    size_t objects = 0;
    for (auto _ : state) {
        MAP map;
        if (load_map(map, path.c_str()) != LOAD_OK) {
            state.SkipWithError("the level did not load");
            break;
        }
        objects = map.object_list.size();
        benchmark::DoNotOptimize(objects);
    }
    state.counters["objects"] = static_cast<double>(objects);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * mib * 1024 * 1024);
}

BENCHMARK(BM_ReadLevel)
    ->ArgsProduct({{SHORT_LINES, LONG_LINES, MANY_SECTIONS}, {1, 2, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: wingless-reader-bench LEVEL.kmp [benchmark flags]\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    base_level = text.str();
    if (!in || base_level.empty()) {
        std::fprintf(stderr, "wingless-reader-bench: cannot read %s\n", argv[1]);
        return 1;
    }
    char dir[] = "/tmp/wingless-reader-XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    scratch_dir = dir;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& path : written) unlink(path.c_str());
    rmdir(dir);
    return 0;
}

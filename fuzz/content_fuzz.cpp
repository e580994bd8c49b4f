// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as the sprite archive and as a bitmap file. Each is checked by the
// game's picture checks; what they accept is written to a file and loaded by the library's own
// loader, which must then succeed, and every pixel of every loaded picture is read here, in
// sanitized code, so a picture smaller than it claims is a finding. The library itself is not
// instrumented: what it does wrong inside its own memory shows only as a crash or a wrong result.
//
// An input that starts with "pack:" is first packed whole by the library's own packer ("slh!"
// and the rest LZSS-packed), so that mutations of a plain archive also reach the packed reading.

#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "content/content.h"
#include "content/content_check.h"

namespace {

std::string archive_path;
std::string bitmap_path;
std::string packed_path;

void finding(const char* what) {
    std::fprintf(stderr, "content_fuzz: %s\n", what);
    std::abort();
}

bool write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// Reads every pixel of a loaded picture; the game draws at 32 bits, so that is what it must be.
unsigned touch(BITMAP* bmp) {
    if (bitmap_color_depth(bmp) != 32) finding("a loaded picture is not of 32 bits");
    unsigned sum = 0;
    for (int y = 0; y < bmp->h; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(bmp->line[y]);
        for (int x = 0; x < bmp->w; ++x) sum += row[x];
    }
    return sum;
}

unsigned walk(DATAFILE* d, int depth) {
    unsigned sum = 0;
    if (depth > max_archive_depth) finding("archives nested deeper than the checks allow");
    for (; d->type != DAT_END; ++d) {
        if (d->type == DAT_BITMAP) sum += touch(static_cast<BITMAP*>(d->dat));
        if (d->type == DAT_FILE) sum += walk(static_cast<DATAFILE*>(d->dat), depth + 1);
    }
    return sum;
}

std::string pack_whole(const uint8_t* data, size_t size) {
    PACKFILE* f = pack_fopen(packed_path.c_str(), F_WRITE_PACKED);
    if (f == nullptr) finding("cannot write a packed file");
    if (size > 0) pack_fwrite(data, static_cast<long>(size), f);
    pack_fclose(f);
    std::ifstream in(packed_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void file_check_agrees(int in_memory, int (*check_file)(const char*), const std::string& path) {
    if (check_file(path.c_str()) != in_memory) finding("the file check and the memory check disagree");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    const char* dir = std::getenv("TMPDIR");
    const std::string base =
        std::string(dir != nullptr ? dir : "/tmp") + "/wingless-content-fuzz-" + std::to_string(getpid());
    archive_path = base + ".dat";
    bitmap_path = base + ".bmp";
    packed_path = base + ".packed";
    std::atexit([] {
        std::remove(archive_path.c_str());
        std::remove(bitmap_path.c_str());
        std::remove(packed_path.c_str());
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string packed;
    if (size >= 5 && std::memcmp(data, "pack:", 5) == 0) {
        packed = pack_whole(data + 5, size - 5);
        data = reinterpret_cast<const uint8_t*>(packed.data());
        size = packed.size();
    }
    const int archive = check_archive(data, size);
    if (archive == CHECK_OK && write_file(archive_path, data, size)) {
        file_check_agrees(archive, check_archive_file, archive_path);
        DATAFILE* dat = load_datafile(archive_path.c_str());
        if (dat == nullptr) finding("the library refused an archive the checks accept");
        volatile unsigned sum = walk(dat, 0);
        (void)sum;
        for (const char* name : archive_names) find_datafile_object(dat, name);
        unload_datafile(dat);
    }

    const int bitmap = check_bitmap(data, size);
    if (bitmap == CHECK_OK && write_file(bitmap_path, data, size)) {
        file_check_agrees(bitmap, check_bitmap_file, bitmap_path);
        BITMAP* bmp = load_bitmap(bitmap_path.c_str(), nullptr);
        if (bmp == nullptr) finding("the library refused a bitmap the checks accept");
        volatile unsigned sum = touch(bmp);
        (void)sum;
        destroy_bitmap(bmp);
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as an archive (the sprites' or the sounds') and as a bitmap file.
// Each is checked by the game's content checks; what they accept is written to a file and loaded
// by the library's own loader, which must then succeed, and every byte of every loaded object
// (pixels, glyphs, sound, tracks, plain data) is read here, in sanitized code, so an object
// smaller than it claims is a finding; sprites and fonts are also drawn by the library. The library itself is not
// instrumented: what it does wrong inside its own memory shows only as a crash or a wrong result.
//
// An input that starts with "pack:" is first packed whole by the library's own packer ("slh!"
// and the rest LZSS-packed), so that mutations of a plain archive also reach the packed reading.

#include <allegro.h>
#include <allegro/internal/aintern.h>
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

// Reads every pixel of a loaded picture of any depth.
unsigned touch_pixels(BITMAP* bmp) {
    const int bytes = (bitmap_color_depth(bmp) + 7) / 8 * bmp->w;
    unsigned sum = 0;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bytes; ++x) sum += bmp->line[y][x];
    return sum;
}

// A picture: the game draws at 32 bits, so that is what it must be.
unsigned touch(BITMAP* bmp) {
    if (bitmap_color_depth(bmp) != 32) finding("a loaded picture is not of 32 bits");
    return touch_pixels(bmp);
}

unsigned touch_bytes(const void* data, unsigned long size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    unsigned sum = 0;
    for (unsigned long i = 0; i < size; ++i) sum += p[i];
    return sum;
}

// Reads every byte of a loaded sample's sound.
unsigned touch(const SAMPLE* spl) {
    if (spl->bits != 8 && spl->bits != 16) finding("a loaded sample is not of 8 or 16 bits");
    return touch_bytes(spl->data, spl->len * static_cast<unsigned long>(spl->bits / 8) * (spl->stereo ? 2 : 1));
}

// A run-length (or compiled) sprite: its decoded bytes, then drawn by the library whole and
// half off a picture's corner.
unsigned touch(RLE_SPRITE* spr) {
    if (spr->color_depth != 32) finding("a loaded sprite is not of 32 bits");
    if (spr->size < 0) finding("a loaded sprite of a negative size");
    unsigned sum = touch_bytes(spr->dat, static_cast<unsigned long>(spr->size));
    BITMAP* on = create_bitmap(spr->w, spr->h);
    if (on == nullptr) finding("no room to draw a sprite");
    clear_to_color(on, 0);
    draw_rle_sprite(on, spr, 0, 0);
    draw_rle_sprite(on, spr, -spr->w / 2, spr->h / 2);
    sum += touch(on);
    destroy_bitmap(on);
    return sum;
}

// A font: every glyph of every range, then the first characters of each range drawn by the library.
unsigned touch(FONT* f) {
    unsigned sum = 0;
    if (is_mono_font(f)) {
        for (FONT_MONO_DATA* r = static_cast<FONT_MONO_DATA*>(f->data); r != nullptr; r = r->next)
            for (int c = r->begin; c < r->end; ++c) {
                const FONT_GLYPH* g = r->glyphs[c - r->begin];
                sum += touch_bytes(g->dat, static_cast<unsigned long>((g->w + 7) / 8 * g->h));
            }
    } else if (is_color_font(f)) {
        for (FONT_COLOR_DATA* r = static_cast<FONT_COLOR_DATA*>(f->data); r != nullptr; r = r->next)
            for (int c = r->begin; c < r->end; ++c) sum += touch_pixels(r->bitmaps[c - r->begin]);
    } else {
        finding("a loaded font of neither kind");
    }
    BITMAP* on = create_bitmap(64, 64);
    for (int r = 0; r < get_font_ranges(f); ++r) {
        char text[64] = {};
        int at = 0;
        for (int c = get_font_range_begin(f, r); c <= get_font_range_end(f, r) && at < 48; ++c)
            if (c > 0) at += usetc(text + at, c);
        sum += static_cast<unsigned>(text_length(f, text) + text_height(f));
        textout_ex(on, f, text, -3, 2, makecol(255, 255, 255), -1);
    }
    sum += touch(on);
    destroy_bitmap(on);
    return sum;
}

unsigned touch(const MIDI* m) {
    unsigned sum = static_cast<unsigned>(m->divisions);
    for (const auto& t : m->track) {
        if (t.len < 0) finding("a loaded tune of a negative track length");
        sum += touch_bytes(t.data, static_cast<unsigned long>(t.len));
    }
    return sum;
}

unsigned walk(DATAFILE* d, int depth) {
    unsigned sum = 0;
    if (depth > max_archive_depth) finding("archives nested deeper than the checks allow");
    for (; d->type != DAT_END; ++d) {
        switch (d->type) {
            case DAT_FILE: sum += walk(static_cast<DATAFILE*>(d->dat), depth + 1); break;
            case DAT_BITMAP: sum += touch(static_cast<BITMAP*>(d->dat)); break;
            case DAT_SAMPLE: sum += touch(static_cast<const SAMPLE*>(d->dat)); break;
            case DAT_RLE_SPRITE:
            case DAT_C_SPRITE:
            case DAT_XC_SPRITE: sum += touch(static_cast<RLE_SPRITE*>(d->dat)); break;
            case DAT_FONT: sum += touch(static_cast<FONT*>(d->dat)); break;
            case DAT_MIDI: sum += touch(static_cast<const MIDI*>(d->dat)); break;
            default: sum += touch_bytes(d->dat, static_cast<unsigned long>(d->size)); break;  // plain bytes
        }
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

// SPDX-License-Identifier: MIT
// Broken picture files: each one, made here from the good content, is either refused with the
// message of the file it breaks (and start-up stops) or, where it is in fact usable, starts the
// game without a message. Never a crash, a sanitizer report or a wait.
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "content/content_check.h"
#include "support.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::string;

Bytes read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void put_be16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<char>(v >> 8);
    b[at + 1] = static_cast<char>(v);
}
void put_be32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
}
Bytes be32(uint32_t v) {
    Bytes b(4, '\0');
    put_be32(b, 0, v);
    return b;
}
void put_le32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
}
void put_le16(Bytes& b, size_t at, unsigned v) {
    b[at] = static_cast<char>(v);
    b[at + 1] = static_cast<char>(v >> 8);
}

// Where the first picture's depth field is: just after its type and its two sizes.
size_t first_picture(const Bytes& archive) { return archive.find("BMP ") + 12; }

// The archive's objects wrapped in `levels` archives one inside the other.
Bytes nested(const Bytes& archive, int levels) {
    Bytes inner = archive.substr(8);  // the object count and the objects
    for (int i = 0; i < levels; ++i) {
        const Bytes size = be32(static_cast<uint32_t>(inner.size()));
        inner = be32(1) + "FILE" + size + size + inner;
    }
    return "slh.ALL." + inner;
}

// The same archive packed whole, as the library's packer writes it.
Bytes packed(const Bytes& archive, const std::string& scratch) {
    const std::string path = scratch + "/packed.tmp";
    PACKFILE* f = pack_fopen(path.c_str(), F_WRITE_PACKED);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return Bytes();
    pack_fwrite(archive.data() + 4, static_cast<long>(archive.size() - 4), f);
    pack_fclose(f);
    Bytes out = read_bytes(path);
    fs::remove(path);
    return out;
}

// A run-length bitmap the size of the good one: a grey scale, then for each line a run of `run`
// pixels and an end of line, then `tail` (the end of the picture for a good file).
Bytes rle_bitmap(const Bytes& good, int run, const Bytes& tail) {
    Bytes b = good.substr(0, 54);
    const int h = static_cast<unsigned char>(good[22]);
    put_le16(b, 28, 8);
    put_le32(b, 30, 1);
    put_le32(b, 10, 54 + 1024);
    for (int i = 0; i < 256; ++i) b += Bytes{static_cast<char>(i), static_cast<char>(i), static_cast<char>(i), 0};
    for (int y = 0; y < h; ++y) {
        b += Bytes{static_cast<char>(run), static_cast<char>(y * 7)};
        if (y + 1 < h) b += Bytes(2, '\0');
    }
    return b + tail;
}

// An 8-bit bitmap with a palette, uncompressed, the size of the good one.
Bytes palette_bitmap(const Bytes& good) {
    Bytes b = good.substr(0, 54);
    const int w = static_cast<unsigned char>(good[18]);
    const int h = static_cast<unsigned char>(good[22]);
    put_le16(b, 28, 8);
    put_le32(b, 10, 54 + 1024);
    for (int i = 0; i < 256; ++i) b += Bytes{static_cast<char>(i), static_cast<char>(255 - i), 0, 0};
    const int stride = (w + 3) / 4 * 4;
    for (int i = 0; i < stride * h; ++i) b += static_cast<char>(i * 13);
    return b;
}

enum Kind { BYTES, FIFO, DIRECTORY };

// Makes a broken file from the good one (and a scratch directory to work in).
using Make = std::function<Bytes(const Bytes&, const std::string&)>;

Make cut_to(std::function<size_t(const Bytes&)> at) {
    return [at](const Bytes& good, const std::string&) { return good.substr(0, at(good)); };
}
Make patched(std::function<void(Bytes&)> change) {
    return [change](const Bytes& good, const std::string&) {
        Bytes b = good;
        change(b);
        return b;
    };
}
Make made(std::function<Bytes(const Bytes&)> from) {
    return [from](const Bytes& good, const std::string&) { return from(good); };
}

struct Broken {
    const char* name;
    const char* file;  // the content file it replaces
    Kind kind;
    Make make;
    bool usable;  // the game starts with it
};

std::string message_for(const std::string& file) {
    if (file == "datafile.dat") return "Unable to load 'datafile.dat'.\n";
    return "ERROR:\nUnable to load " + file;
}

std::vector<Broken> broken_files() {
    const auto depth = [](unsigned bits) { return patched([bits](Bytes& b) { put_be16(b, first_picture(b), bits); }); };
    const Bytes far = {static_cast<char>(255), static_cast<char>(255)};
    const char* const dat = "datafile.dat";
    return {
        {"archive cut after its magic", dat, BYTES, cut_to([](const Bytes&) { return 8; }), false},
        {"archive cut in an object header", dat, BYTES, cut_to([](const Bytes& a) { return first_picture(a) - 6; }), false},
        {"archive cut in the middle of a picture", dat, BYTES, cut_to([](const Bytes& a) { return a.size() / 2; }), false},
        {"archive one byte short", dat, BYTES, cut_to([](const Bytes& a) { return a.size() - 1; }), false},
        {"archive empty", dat, BYTES, cut_to([](const Bytes&) { return 0; }), false},
        {"picture of depth 7", dat, BYTES, depth(7), false},
        {"picture of depth 0", dat, BYTES, depth(0), false},
        {"picture of depth 64", dat, BYTES, depth(64), false},
        {"picture whose size overflows", dat, BYTES, patched([](Bytes& b) {
             put_be16(b, first_picture(b) + 2, 0xFFFF);
             put_be16(b, first_picture(b) + 4, 0xFFFF);
         }), false},
        {"object larger than the archive", dat, BYTES, patched([](Bytes& b) {
             put_be32(b, first_picture(b) - 8, 0x7FFFFFFF);
             put_be32(b, first_picture(b) - 4, 0x7FFFFFFF);
         }), false},
        {"more objects than the archive holds", dat, BYTES, patched([](Bytes& b) { put_be32(b, 8, 40); }), false},
        {"a negative object count", dat, BYTES, patched([](Bytes& b) { put_be32(b, 8, 0xFFFFFFFF); }), false},
        {"archives nested 40 deep", dat, BYTES, made([](const Bytes& a) { return nested(a, 40); }), false},
        {"archive packed whole", dat, BYTES, [](const Bytes& a, const std::string& d) { return packed(a, d); }, true},
        {"packed archive cut short", dat, BYTES,
         [](const Bytes& a, const std::string& d) {
             const Bytes p = packed(a, d);
             return p.substr(0, p.size() * 2 / 3);
         }, false},
        {"archive a directory", dat, DIRECTORY, nullptr, false},
        {"archive a FIFO", dat, FIFO, nullptr, false},

        {"bitmap cut in its file header", "sign.bmp", BYTES, cut_to([](const Bytes&) { return 10; }), false},
        {"bitmap cut in its picture header", "sign.bmp", BYTES, cut_to([](const Bytes&) { return 40; }), false},
        {"bitmap cut in its pixels", "sign.bmp", BYTES, cut_to([](const Bytes& b) { return b.size() / 2; }), false},
        {"bitmap whose pixel count overflows", "sign.bmp", BYTES, patched([](Bytes& b) {
             put_le32(b, 18, 0x10001);
             put_le32(b, 22, 0x10000);
         }), false},
        {"bitmap upside down (negative height)", "sign.bmp", BYTES,
         patched([](Bytes& b) { put_le32(b, 22, static_cast<uint32_t>(-32)); }), false},
        {"bitmap of depth 7", "textbox2.bmp", BYTES, patched([](Bytes& b) { put_le16(b, 28, 7); }), false},
        {"bitmap whose colours run past the file", "instructions.bmp", BYTES,
         patched([](Bytes& b) { put_le32(b, 10, 0x7FFFFFF0); }), false},
        {"bitmap of 8 bits with a palette", "sign.bmp", BYTES, made(palette_bitmap), true},
        {"run-length bitmap", "sign.bmp", BYTES, made([](const Bytes& g) { return rle_bitmap(g, 32, {0, 1}); }), true},
        {"run-length jump above the picture", "sign.bmp", BYTES,
         made([](const Bytes& g) { return rle_bitmap(g, 16, {0, 2, 1, 2, 0, 1}); }), false},
        {"run-length jump far outside the picture", "sign.bmp", BYTES,
         made([far](const Bytes& g) { return rle_bitmap(g, 16, Bytes{0, 2} + far + Bytes{0, 1}); }), false},
        {"run-length run longer than a line", "sign.bmp", BYTES,
         made([](const Bytes& g) { return rle_bitmap(g, 200, {0, 1}); }), false},
        {"run-length pixels cut short", "sign.bmp", BYTES,
         made([](const Bytes& g) { return rle_bitmap(g, 32, {0, 5, 1}); }), false},
        {"run-length without its end", "sign.bmp", BYTES, made([](const Bytes& g) { return rle_bitmap(g, 32, {}); }),
         false},
        {"goal bitmap a FIFO", "goal.bmp", FIFO, nullptr, false},
        {"sign bitmap a FIFO", "sign.bmp", FIFO, nullptr, false},
        {"instructions bitmap a directory", "instructions.bmp", DIRECTORY, nullptr, false},
    };
}

}  // namespace

TEST(BrokenPictures, EachIsRefusedByNameOrStarts) {
    headless_library();
    int n = 0;
    for (const Broken& c : broken_files()) {
        SCOPED_TRACE(c.name);
        const std::string dir = copy_content("broken-" + std::to_string(n++));
        const std::string path = dir + "/" + c.file;
        const Bytes good = read_bytes(path);
        fs::remove(path);
        switch (c.kind) {
            case BYTES: write_file(path, c.make(good, dir)); break;
            case FIFO: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
            case DIRECTORY: fs::create_directory(path); break;
        }
        GameState g;
        Recorder r;
        const int result = start_in(g, r, dir);
        if (c.usable) {
            EXPECT_EQ(result, -1);
            EXPECT_TRUE(r.messages.empty()) << r.messages.front();
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(r.messages, std::vector<std::string>{message_for(c.file)});
        }
        free_game(g);
    }
}

// An archive whose pictures all sit one level down holds none of the names the game looks up:
// the eleven checked names each get their box, the others one box together.
TEST(BrokenPictures, MissingNamesBeyondTheCheckedOnesShareOneBox) {
    const std::string dir = copy_content("names-nested");
    write_file(dir + "/datafile.dat", nested(read_bytes(dir + "/datafile.dat"), 1));
    GameState g;
    Recorder r;
    EXPECT_EQ(start_in(g, r, dir), 1);
    ASSERT_EQ(r.messages.size(), static_cast<size_t>(checked_archive_names + 1));
    for (int i = 0; i < checked_archive_names; ++i)
        EXPECT_EQ(r.messages[static_cast<size_t>(i)], std::string("Unable to load ") + archive_names[i] + ".\n");
    const std::string& together = r.messages.back();
    EXPECT_EQ(together.rfind("Unable to load fly_walkr1, fly_walkr2,", 0), 0u) << together;
    for (int i = checked_archive_names; i < 39; ++i)
        EXPECT_NE(together.find(archive_names[i]), std::string::npos) << archive_names[i];
    EXPECT_EQ(together.substr(together.size() - 14), "mouse_cursor.\n");
    // The box stays narrow: no line of it is longer than 60 characters.
    size_t line = 0;
    for (char ch : together) {
        line = ch == '\n' ? 0 : line + 1;
        EXPECT_LE(line, 60u);
    }
    free_game(g);
}

// The pictures of every depth and kind the library reads safely pass the checks; every file that
// once broke the library is refused (the fuzz target's seeds and regression cases).
TEST(BrokenPictures, FuzzSeedsPassAndRegressionsAreRefused) {
    headless_library();
    const fs::path fuzz = fs::path(WINGLESS_SOURCE_DIR) / "fuzz";
    const std::string scratch = scratch_dir("fuzz-cases");
    const auto check = [&scratch](const fs::path& p) {
        Bytes b = read_bytes(p.string());
        // The fuzz target packs an input that starts with "pack:" before it checks it.
        if (b.compare(0, 5, "pack:") == 0) b = packed("slh." + b.substr(5), scratch);
        const unsigned char* data = reinterpret_cast<const unsigned char*>(b.data());
        return p.extension() == ".bmp" ? check_bitmap(data, b.size()) : check_archive(data, b.size());
    };
    int seeds = 0, regressions = 0;
    for (const auto& e : fs::directory_iterator(fuzz / "content-seeds")) {
        EXPECT_EQ(check(e.path()), CHECK_OK) << e.path();
        ++seeds;
    }
    for (const auto& e : fs::directory_iterator(fuzz / "content-regressions")) {
        EXPECT_LT(check(e.path()), 0) << e.path();
        ++regressions;
    }
    EXPECT_GE(seeds, 15);
    EXPECT_GE(regressions, 20);
    for (const char* f : {"datafile.dat", "goal.bmp", "sign.bmp", "textbox2.bmp", "instructions.bmp"})
        EXPECT_EQ(std::string(f) == "datafile.dat" ? check_archive_file((content_dir() + "/" + f).c_str())
                                                   : check_bitmap_file((content_dir() + "/" + f).c_str()),
                  CHECK_OK)
            << f;
}

TEST(BrokenPictures, AFileLargerThanAnyPictureIsRefusedUnread) {
    const std::string dir = scratch_dir("too-large");
    const std::string path = dir + "/big.bmp";
    {
        std::ofstream out(path, std::ios::binary);
        out.seekp(max_picture_file_bytes);
        out.put('\0');
    }
    EXPECT_EQ(check_bitmap_file(path.c_str()), LOAD_TOO_LARGE);
    EXPECT_EQ(check_archive_file(path.c_str()), LOAD_TOO_LARGE);
}

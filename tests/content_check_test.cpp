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

// One archive object: its name, its type and its bytes, stored unpacked.
Bytes archive_object(const std::string& name, const char* type, const Bytes& data) {
    const Bytes size = be32(static_cast<uint32_t>(data.size()));
    return "prop" + Bytes("NAME") + be32(static_cast<uint32_t>(name.size())) + name + type + size + size + data;
}

Bytes archive_of(const std::vector<Bytes>& objects) {
    Bytes a = "slh.ALL." + be32(static_cast<uint32_t>(objects.size()));
    for (const Bytes& o : objects) a += o;
    return a;
}

Bytes be16(unsigned v) { return Bytes{static_cast<char>(v >> 8), static_cast<char>(v)}; }

// A sample's bytes: its header, then `bytes` bytes of sound.
Bytes sample(int bits, unsigned freq, int32_t length, size_t bytes) {
    Bytes s = be16(static_cast<unsigned>(bits) & 0xFFFF) + be16(freq) + be32(static_cast<uint32_t>(length));
    for (size_t i = 0; i < bytes; ++i) s += static_cast<char>(i * 37);
    return s;
}

int check_bytes(const Bytes& b) {
    return check_archive(reinterpret_cast<const unsigned char*>(b.data()), b.size());
}

uint32_t get_be32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

// The plain archive with the object called `name` changed to `type` holding `data`.
Bytes with_object_as(const Bytes& archive, const std::string& name, const char* type, const Bytes& data) {
    size_t at = 12;
    for (;;) {
        std::string found;
        while (archive.compare(at, 4, "prop") == 0) {
            const size_t size = get_be32(archive, at + 8);
            if (archive.compare(at + 4, 4, "NAME") == 0) found = archive.substr(at + 12, size);
            at += 12 + size;
        }
        const size_t stored = get_be32(archive, at + 4);
        if (found == name) {
            const Bytes size = be32(static_cast<uint32_t>(data.size()));
            return archive.substr(0, at) + type + size + size + data + archive.substr(at + 12 + stored);
        }
        at += 12 + stored;
    }
}

// The plain archive with more objects after its own.
Bytes with_objects_added(const Bytes& archive, const std::vector<Bytes>& objects) {
    Bytes b = archive;
    put_be32(b, 8, get_be32(b, 8) + static_cast<uint32_t>(objects.size()));
    for (const Bytes& o : objects) b += o;
    return b;
}

// A font of one range of glyphs, one bit a pixel: 'A' and 'B', 5 by 3.
Bytes mono_font() {
    return be16(0) + be16(1) + Bytes{1} + be32('A') + be32('B') + be16(5) + be16(3) + Bytes{'\x80', 0x40, '\xF8'} + be16(5) +
           be16(3) + Bytes{'\xF8', 0, 8};
}

// A run-length sprite of 8 bits, 3 by 2: a skip and two pixels, then three pixels.
Bytes rle_sprite() {
    return be16(8) + be16(3) + be16(2) + be32(10) + Bytes{-1, 2, 5, 6, 0, 3, 7, 8, 9} + Bytes(1, '\0');
}

// A tune of one track (a note on and off, then its end) and 31 empty ones.
Bytes tune() {
    const Bytes track = {0, '\x90', 60, 64, 96, '\x80', 60, 64, 0, '\xFF', 0x2F, 0};
    Bytes t = be16(96) + be32(static_cast<uint32_t>(track.size())) + track;
    for (int i = 1; i < 32; ++i) t += be32(0);
    return t;
}

// A picture of 32 bits, 2 by 2.
Bytes small_picture() { return be16(32) + be16(2) + be16(2) + Bytes(12, '\x40'); }

// A bitmap the size of the good one whose colour table holds fewer colours than its pixels use,
// as a paint program may write it: the even columns take the table's colours in turn, the odd
// ones a value past its end. `bits` 8 or 4; `rle` run-length coded (8 bits only).
const unsigned char short_table_colours[4][3] = {{252, 0, 0}, {0, 252, 0}, {0, 0, 252}, {252, 252, 0}};

int short_table_value(int x, int entries, int bits) {
    return x % 2 == 0 ? x / 2 % entries : (bits == 8 ? 200 : 15);
}

Bytes short_table_bitmap(const Bytes& good, int bits, int entries, bool rle) {
    Bytes b = good.substr(0, 54);
    const int w = static_cast<unsigned char>(good[18]);
    const int h = static_cast<unsigned char>(good[22]);
    put_le16(b, 28, static_cast<unsigned>(bits));
    put_le32(b, 30, rle ? 1 : 0);
    put_le32(b, 10, static_cast<uint32_t>(54 + 4 * entries));
    put_le32(b, 46, static_cast<uint32_t>(entries));  // colours used
    for (int i = 0; i < entries; ++i) {
        const unsigned char* c = short_table_colours[i];
        b += Bytes{static_cast<char>(c[2]), static_cast<char>(c[1]), static_cast<char>(c[0]), 0};
    }
    for (int y = 0; y < h; ++y) {
        if (rle) {
            for (int x = 0; x < w; ++x) b += Bytes{1, static_cast<char>(short_table_value(x, entries, bits))};
            b += y + 1 < h ? Bytes(2, '\0') : Bytes{0, 1};
            continue;
        }
        Bytes line(static_cast<size_t>((w * bits + 31) / 32 * 4), '\0');
        for (int x = 0; x < w; ++x) {
            const int v = short_table_value(x, entries, bits);
            if (bits == 8) line[static_cast<size_t>(x)] = static_cast<char>(v);
            else line[static_cast<size_t>(x / 2)] |= static_cast<char>(x % 2 == 0 ? v << 4 : v);
        }
        b += line;
    }
    return b;
}

// Every pixel of a picture made by short_table_bitmap: its table colour (6 bits a channel in the
// library, so 252 reads back as 255), or black where the table has no entry.
void expect_short_table_pixels(BITMAP* bmp, int entries) {
    ASSERT_NE(bmp, nullptr);
    int wrong = 0;
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int p = getpixel(bmp, x, y);
            int want[3] = {0, 0, 0};
            if (x % 2 == 0)
                for (int k = 0; k < 3; ++k) want[k] = short_table_colours[x / 2 % entries][k] ? 255 : 0;
            if (getr32(p) != want[0] || getg32(p) != want[1] || getb32(p) != want[2]) ++wrong;
        }
    EXPECT_EQ(wrong, 0) << "pixels not of the table's colour or black";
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

Make short_table(int bits, int entries, bool rle) {
    return [=](const Bytes& good, const std::string&) { return short_table_bitmap(good, bits, entries, rle); };
}

struct Broken {
    const char* name;
    const char* file;  // the content file it replaces
    Kind kind;
    Make make;
    bool usable;                   // the game starts with it
    const char* message = nullptr;  // else the one message it gives, if not the file's own
    int short_table = 0;            // made by short_table: the picture's table holds this many colours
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
        // A name whose object is of another type is missing, with that name's own message or
        // in the shared box; the archive itself is sound.
        {"fly_stand a font", dat, BYTES,
         made([](const Bytes& a) { return with_object_as(a, "fly_stand", "FONT", mono_font()); }), false,
         "Unable to load fly_stand.\n"},
        {"mouse_cursor a palette", dat, BYTES,
         made([](const Bytes& a) { return with_object_as(a, "mouse_cursor", "PAL ", Bytes(1024, '\x20')); }),
         false, "Unable to load mouse_cursor.\n"},
        {"one object of every other type the library reads", dat, BYTES, made([](const Bytes& a) {
             const Bytes inner = be32(1) + archive_object("inner_picture", "BMP ", small_picture());
             return with_objects_added(
                 a, {archive_object("extra_font", "FONT", mono_font()),
                     archive_object("extra_palette", "PAL ", Bytes(1024, '\x10')),
                     archive_object("extra_sample", "SAMP", sample(-16, 22050, 1000, 4000)),
                     archive_object("extra_tune", "MIDI", tune()),
                     archive_object("extra_sprite", "RLE ", rle_sprite()),
                     archive_object("extra_compiled", "CMP ", small_picture()),
                     archive_object("extra_planar", "XCMP", small_picture()),
                     archive_object("extra_archive", "FILE", inner),
                     archive_object("extra_data", "DATA", "plain bytes"),
                     archive_object("extra_animation", "FLIC", "kept as bytes"),
                     archive_object("extra_patch", "PAT ", "kept as bytes"),
                     archive_object("extra_own_type", "ZZZZ", "kept as bytes")});
         }), true},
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
        {"8-bit bitmap with one colour in its table", "sign.bmp", BYTES, short_table(8, 1, false), true, nullptr, 1},
        {"run-length bitmap with four colours in its table", "sign.bmp", BYTES, short_table(8, 4, true), true, nullptr, 4},
        {"4-bit bitmap with two colours in its table", "sign.bmp", BYTES, short_table(4, 2, false), true, nullptr, 2},
        {"goal bitmap of 8 bits with one colour in its table", "goal.bmp", BYTES, short_table(8, 1, false), true, nullptr, 1},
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
            if (c.short_table > 0)
                expect_short_table_pixels(c.file == std::string("goal.bmp") ? g.sprites.goal_image : g.sprites.sign_image,
                                          c.short_table);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(r.messages, std::vector<std::string>{c.message != nullptr ? c.message : message_for(c.file)});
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

// Sound samples: mono or stereo, 8 or 16 bits, with exactly their frames' bytes, long enough for
// the library's mixer to loop them, pass and load as the samples they claim; any other header or
// size is refused.
TEST(ArchiveObjects, SamplesPassOnlyWithTheirExactSize) {
    headless_library();
    const struct {
        const char* name;
        Bytes data;
        bool passes;
    } cases[] = {
        {"8-bit mono", sample(8, 22050, 1000, 1000), true},
        {"16-bit mono", sample(16, 11025, 1000, 2000), true},
        {"8-bit stereo", sample(-8, 44100, 1000, 2000), true},
        {"16-bit stereo", sample(-16, 8000, 1000, 4000), true},
        {"of the fewest frames, a hundredth of a second", sample(16, 6400, min_sample_frames, 2 * min_sample_frames), true},
        {"one frame", sample(8, 1, 1, 1), false},
        {"one frame of 16-bit stereo at 65,535 Hz", sample(-16, 65535, 1, 4), false},
        {"a frame fewer than the fewest", sample(8, 100, min_sample_frames - 1, min_sample_frames - 1), false},
        {"under a hundredth of a second", sample(16, 6401, min_sample_frames, 2 * min_sample_frames), false},
        {"of 12 bits", sample(12, 22050, 1000, 2000), false},
        {"of 24 bits", sample(24, 22050, 1000, 3000), false},
        {"of 0 bits", sample(0, 22050, 1000, 1000), false},
        {"of frequency 0", sample(8, 0, 1000, 1000), false},
        {"of no frames", sample(8, 22050, 0, 0), false},
        {"of a negative length", sample(8, 22050, -4, 4), false},
        {"of a length past the 32-bit range in bytes", sample(-16, 22050, 0x40000000, 4), false},
        {"with its data cut short", sample(16, 22050, 1000, 1999), false},
        {"with a byte left over", sample(8, 22050, 1000, 1001), false},
        {"with its header cut", sample(8, 22050, 10, 0).substr(0, 5), false},
        {"empty", Bytes(), false},
    };
    const std::string dir = scratch_dir("samples");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes a = archive_of({archive_object("sound", "SAMP", c.data), archive_object("after", "DATA", "xy")});
        EXPECT_EQ(check_bytes(a), c.passes ? CHECK_OK : CHECK_BROKEN);
        if (!c.passes) continue;
        const std::string path = dir + "/sounds.dat";
        write_file(path, a);
        ASSERT_EQ(check_archive_file(path.c_str()), CHECK_OK);
        DATAFILE* d = load_datafile(path.c_str());
        ASSERT_NE(d, nullptr);
        const DATAFILE* o = find_datafile_object(d, "sound");
        ASSERT_NE(o, nullptr);
        ASSERT_EQ(o->type, DAT_SAMPLE);
        const SAMPLE* spl = static_cast<const SAMPLE*>(o->dat);
        const int bits = static_cast<int16_t>((static_cast<unsigned char>(c.data[0]) << 8) | static_cast<unsigned char>(c.data[1]));
        EXPECT_EQ(spl->bits, bits < 0 ? -bits : bits);
        EXPECT_EQ(spl->stereo != 0, bits < 0);
        EXPECT_EQ(spl->len * static_cast<unsigned long>(spl->bits / 8) * (spl->stereo ? 2u : 1u), c.data.size() - 8);
        ASSERT_NE(find_datafile_object(d, "after"), nullptr);
        EXPECT_EQ(find_datafile_object(d, "after")->size, 2);
        unload_datafile(d);
    }
}

// The library walks an object's list of properties whole for each one it adds: more than a few
// before one object (a million empty ones made start-up hang) are refused, whatever they hold.
TEST(ArchiveObjects, AnObjectHasALimitedNumberOfProperties) {
    const auto with_properties = [](long count, const Bytes& text) {
        Bytes props;
        for (long i = 0; i < count; ++i) props += "prop" + Bytes("XTRA") + be32(static_cast<uint32_t>(text.size())) + text;
        return archive_of({props + archive_object("sound", "SAMP", sample(16, 22050, 1000, 2000))});
    };
    const struct {
        const char* name;
        Bytes archive;
        int result;
    } cases[] = {
        {"as many as allowed, and the name", with_properties(max_object_properties - 1, "x"), CHECK_OK},
        {"one more", with_properties(max_object_properties, "x"), LOAD_TOO_LARGE},
        {"a million empty ones", with_properties(1000000, ""), LOAD_TOO_LARGE},
        {"a million before the second object",
         archive_of({archive_object("a", "DATA", "xy"), with_properties(1000000, "").substr(12)}), LOAD_TOO_LARGE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(check_bytes(c.archive), c.result);
    }
}

// Every glyph becomes an allocation of its own: fonts hold max_font_glyphs glyphs in all, in
// one font or in several.
TEST(ArchiveObjects, FontsHoldALimitedNumberOfGlyphs) {
    const auto font_of = [](int32_t glyphs) {
        Bytes f = be16(0) + be16(1) + Bytes{1} + be32(32) + be32(static_cast<uint32_t>(31 + glyphs));
        for (int32_t i = 0; i < glyphs; ++i) f += be16(1) + be16(1) + Bytes{'\x80'};
        return f;
    };
    EXPECT_EQ(check_bytes(archive_of({archive_object("all", "FONT", font_of(max_font_glyphs))})), CHECK_OK);
    EXPECT_EQ(check_bytes(archive_of({archive_object("one_more", "FONT", font_of(max_font_glyphs + 1))})),
              LOAD_TOO_LARGE);
    const Bytes half = font_of(max_font_glyphs / 2 + 1);
    EXPECT_EQ(check_bytes(archive_of({archive_object("a", "FONT", half), archive_object("b", "FONT", half)})),
              LOAD_TOO_LARGE);
}

// SPDX-License-Identifier: MIT
// Wingless picture generator.
//
// Reads the shared palette and the text pixel maps under data/art, draws the large pictures
// (sky, ground, title, buttons, panels, help page) from code, and writes every picture as a
// BMP file into an output directory. Runs headless, so the normal build can call it.
//
//   wingless-artgen OUT_DIR palette.txt MAP.txt...
//   wingless-artgen --icons OUT_DIR palette.txt MAP.txt...   the desktop icons, as PNG, and
//                                                            the window's icon, as XPM
#include <allegro.h>

#include "content/content.h"
#include "headless/png_file.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- palette and store

struct Rgb {
    // Channels run 0 to 255 but are plain ints, so that differences such as b.r - a.r in mix can
    // go below zero.
    int r, g, b;
};

// Filled by load_palette before a map file is read, because load_art turns characters into pixels
// while it parses. A character listed twice keeps its last colour.
std::map<char, Rgb> palette;
// Owns the finished pictures by name until the process ends. What get returns is borrowed from
// here and must not be destroyed by the caller; a bitmap that was not stored belongs to the
// function that made it.
std::map<std::string, BITMAP*> pics;
// Marks a see-through pixel. It is 0 until main sets it, and new_pic fills with it, so no picture
// may be made before then.
int mask_col = 0;

// A broken art source stops the build with one line naming what is wrong.
[[noreturn]] void fail(const std::string& msg) {
    std::fprintf(stderr, "artgen: %s\n", msg.c_str());
    std::exit(1);
}

Rgb pal(char c) {
    auto it = palette.find(c);
    if (it == palette.end()) fail(std::string("colour '") + c + "' is not in the palette");
    return it->second;
}

int col(char c) {
    Rgb p = pal(c);
    return makecol32(p.r, p.g, p.b);
}

int rgb(int r, int g, int b) { return makecol32(r, g, b); }

int solid(Rgb c) { return makecol32(c.r, c.g, c.b); }

// Linear mix of two colours, t in 0..1.
int mix(Rgb a, Rgb b, double t) {
    // The clamp matters to render_logo, which passes a t that runs past 1. Adding 0.5 before the
    // cut to int rounds to the nearest value: from 0 to 255 at t 0.5 gives 127.5 + 0.5 = 128.
    if (t < 0) t = 0;
    if (t > 1) t = 1;
    return rgb(int(a.r + (b.r - a.r) * t + 0.5), int(a.g + (b.g - a.g) * t + 0.5),
               int(a.b + (b.b - a.b) * t + 0.5));
}

BITMAP* new_pic(int w, int h, int fill) {
    // The depth is fixed at 32 bits to match the makecol32 colours used throughout. A new bitmap
    // holds arbitrary pixels, hence the clear.
    BITMAP* b = create_bitmap_ex(32, w, h);
    if (!b) fail("out of memory");
    clear_to_color(b, fill);
    return b;
}

BITMAP* new_pic(int w, int h) { return new_pic(w, h, mask_col); }

void store(const std::string& name, BITMAP* b) {
    // Map files and draw_all share one set of names, so a map that defines a picture also drawn by
    // code stops the build here instead of one silently replacing the other.
    if (pics.count(name)) fail("picture '" + name + "' is defined twice");
    pics[name] = b;
}

BITMAP* get(const std::string& name) {
    auto it = pics.find(name);
    if (it == pics.end()) fail("picture '" + name + "' is not defined");
    return it->second;
}

bool is_mask(BITMAP* b, int x, int y) {
    // Outside counts as see-through, so callers can ask about a neighbour past the edge without a
    // check of their own. getpixel answers -1 there, which would otherwise look like a drawn
    // pixel.
    if (x < 0 || y < 0 || x >= b->w || y >= b->h) return true;
    return getpixel(b, x, y) == mask_col;
}

// Deterministic noise, so two builds give the same pictures.
unsigned hash3(int x, int y, int s) {
    // Unsigned arithmetic wraps on overflow by definition, and negative coordinates convert to
    // large values, so any input works. The last argument selects a separate pattern: grass, dirt
    // and trees pass different ones and so don't line up with each other.
    unsigned h = unsigned(x) * 374761393u + unsigned(y) * 668265263u + unsigned(s) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

// ---------------------------------------------------------------- text sources

std::string trim_right(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
    return s;
}

void load_palette(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        line = trim_right(line);
        // Because of this skip, '#' cannot be used as a palette character.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ss(line);
        std::string key, hex;
        ss >> key >> hex;
        char* end = nullptr;
        // A hex word that is not six characters long is not parsed at all and leaves end null,
        // which the test below rejects. After a parse, anything but the final zero at end means a
        // character that is not a hex digit.
        const unsigned long v = hex.size() == 6 ? std::strtoul(hex.c_str(), &end, 16) : 0;
        if (key.size() != 1 || end == nullptr || *end != '\0')
            fail(path + ":" + std::to_string(n) + ": expected 'CHAR RRGGBB what'");
        // The three bytes are split from the top: 4E98E8 becomes 78, 152, 232.
        palette[key[0]] = Rgb{int((v >> 16) & 255), int((v >> 8) & 255), int(v & 255)};
    }
    // Only the presence of '.' is checked. Map rows and stone shapes skip that character and leave
    // mask_col in place, so the colour written beside it is not drawn.
    if (!palette.count('.')) fail(path + ": the mask colour '.' is missing");
}

// Blocks of a map file:
//   picture NAME W H        then H rows of W palette characters
//   compose NAME W H        then "layer SRC X Y [flip]" lines and "end"
//   mirror NAME SRC [SHIFT] left-right mirror of SRC, moved SHIFT columns
void load_art(const std::string& path) {
    std::ifstream in(path);
    if (!in) fail("cannot read " + path);
    // The whole file is held in memory so that blocks can look ahead by index. Trailing blanks and
    // carriage returns are gone by then, so files with either kind of line end give the same row
    // widths.
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(trim_right(line));
    size_t i = 0;
    // Takes an index into lines, which starts at 0, and reports it as a line number starting at 1.
    auto where = [&](size_t at) { return path + ":" + std::to_string(at + 1) + ": "; };
    while (i < lines.size()) {
        const std::string& l = lines[i];
        if (l.empty() || l[0] == '#') {
            ++i;
            continue;
        }
        std::istringstream ss(l);
        std::string kind, name;
        ss >> kind >> name;
        if (kind == "picture") {
            int w = 0, h = 0;
            if (!(ss >> w >> h) || w <= 0 || h <= 0) fail(where(i) + "picture NAME W H");
            BITMAP* b = new_pic(w, h);
            // Rows are taken as they stand: inside a picture block there are no comments or blank
            // lines to skip, so an empty line counts as a row of width 0 and fails the width
            // check.
            for (int y = 0; y < h; ++y) {
                size_t at = i + 1 + y;
                if (at >= lines.size()) fail(where(i) + name + ": too few rows");
                const std::string& row = lines[at];
                // The exact width is what keeps row[x] in range in the loop below.
                if (int(row.size()) != w)
                    fail(where(at) + name + ": row is " + std::to_string(row.size()) +
                         " wide, expected " + std::to_string(w));
                for (int x = 0; x < w; ++x)
                    if (row[x] != '.') putpixel(b, x, y, col(row[x]));
            }
            store(name, b);
            // Steps over the heading and its rows: a heading at index 10 with H 20 continues at
            // index 31.
            i += 1 + h;
        } else if (kind == "compose") {
            int w = 0, h = 0;
            if (!(ss >> w >> h) || w <= 0 || h <= 0) fail(where(i) + "compose NAME W H");
            BITMAP* b = new_pic(w, h);
            ++i;
            // Layers are painted in file order, later ones over earlier ones, and see-through
            // pixels of a layer leave what is below. A source is looked up at once, so it must be
            // defined higher up in this file or in a map file given earlier on the command line.
            for (;; ++i) {
                if (i >= lines.size()) fail(where(i) + name + ": missing 'end'");
                if (lines[i].empty() || lines[i][0] == '#') continue;
                std::istringstream ls(lines[i]);
                std::string word, src, flip;
                int x = 0, y = 0;
                ls >> word;
                if (word == "end") break;
                if (word != "layer" || !(ls >> src >> x >> y))
                    fail(where(i) + "layer SRC X Y [flip]");
                ls >> flip;
                if (flip == "flip")
                    draw_sprite_h_flip(b, get(src), x, y);
                else
                    draw_sprite(b, get(src), x, y);
            }
            ++i;
            store(name, b);
        } else if (kind == "mirror") {
            std::string src;
            int shift = 0;
            if (!(ss >> src)) fail(where(i) + "mirror NAME SRC [SHIFT]");
            // SHIFT is optional; without it the value stays 0.
            ss >> shift;
            BITMAP* s = get(src);
            BITMAP* b = new_pic(s->w, s->h);
            // The result keeps the size of the source, so columns moved over the edge are clipped.
            // With a width of 20 and a shift of 2, source column 5 lands on 14 + 2 = 16, while
            // column 0 would land on 21 and is lost.
            draw_sprite_h_flip(b, s, shift, 0);
            store(name, b);
            ++i;
        } else {
            fail(where(i) + "unknown line '" + l + "'");
        }
    }
}

// ---------------------------------------------------------------- small drawing helpers

void put_scaled(BITMAP* dst, BITMAP* src, int x, int y, int scale) {
    // The masked form skips see-through source pixels, so what is already in dst shows around the
    // picture.
    masked_stretch_blit(src, dst, 0, 0, src->w, src->h, x, y, src->w * scale, src->h * scale);
}

// Text in the built-in 8x8 font, optionally scaled up in whole pixels.
void text(BITMAP* dst, const std::string& s, int x, int y, int colour, int scale = 1) {
    if (scale == 1) {
        textout_ex(dst, font, s.c_str(), x, y, colour, -1);
        return;
    }
    // The font comes in one size, so larger text is first drawn on a see-through scrap bitmap and
    // then enlarged. The scrap is not stored in pics and is freed here.
    int w = text_length(font, s.c_str()), h = text_height(font);
    BITMAP* t = new_pic(w, h);
    textout_ex(t, font, s.c_str(), 0, 0, colour, -1);
    put_scaled(dst, t, x, y, scale);
    destroy_bitmap(t);
}

int text_w(const std::string& s, int scale = 1) { return text_length(font, s.c_str()) * scale; }

// Text with a one pixel drop shadow (scaled with it).
void text_shadowed(BITMAP* dst, const std::string& s, int x, int y, int colour, int shadow,
                   int scale = 1) {
    // The shadow goes first, so the text covers it where the two overlap.
    text(dst, s, x + scale, y + scale, shadow, scale);
    text(dst, s, x, y, colour, scale);
}

// Filled rounded rectangle, pixel exact (no smoothing, like the sprites).
void round_rect(BITMAP* b, int x0, int y0, int x1, int y1, int r, int colour) {
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            // dx and dy tell how far the pixel lies inside a corner square, and are 0 elsewhere,
            // so the middle and the straight edges pass the test. With r 10 the limit is 105:
            // three pixels in from both sides gives 49 + 49 = 98 and is drawn, while two and three
            // gives 64 + 49 = 113 and is left out. Both end coordinates are included.
            int dx = 0, dy = 0;
            if (x < x0 + r) dx = x0 + r - x;
            if (x > x1 - r) dx = x - (x1 - r);
            if (y < y0 + r) dy = y0 + r - y;
            if (y > y1 - r) dy = y - (y1 - r);
            if (dx * dx + dy * dy <= r * r + r / 2) putpixel(b, x, y, colour);
        }
}

// ---------------------------------------------------------------- terrain

// Where the grass of a terrain column ends: soft scallops with a few longer drips.
int grass_edge(int x, int base) {
    // The scallops repeat every 8 columns and the drips every 64, so the edge as a whole repeats
    // every 64 and tiles side by side. For x 14 and base 6 the edge is 6 + 1 + 3 = 10.
    static const int scallop[8] = {0, 1, 1, 2, 2, 1, 1, 0};
    int e = base + scallop[x & 7];
    static const int drip[64] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 1, 0, 0, 0, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 3, 4, 2, 0, 0, 0,
                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    return e + drip[x & 63];
}

// Grass pixel at row y of a column whose grass ends at row edge (exclusive).
int grass_pixel(int x, int y, int edge) {
    // The two lowest grass rows are decided first, so they follow the scalloped edge whatever the
    // noise says: with edge 10, row 9 gets 'q' and row 8 gets 'a'. The noise uses x & 63 to repeat
    // with the tile, and y / 3 makes a blade stroke three rows tall.
    if (y == edge - 1) return col('q');
    if (y == edge - 2) return col('a');
    if (y == 0) return col('t');
    if (y == 1) return (hash3(x & 63, y, 7) % 3 == 0) ? col('A') : col('t');
    // Short darker blade strokes.
    if (hash3(x & 63, y / 3, 11) % 5 == 0) return col('a');
    return col('A');
}

// Dirt texture that repeats every 64 columns: base colour, lit pebbles and dark specks.
int dirt_pixel(int x, int y) {
    // Each pixel works out its own colour by asking whether a pebble starts at it, up to two
    // columns to the left or one row above. A pebble thus has two lit pixels on its first row and
    // two dark ones below, moved one column right. Nothing is remembered between calls, so pixels
    // can be drawn in any order, and the & 63 carries pebbles across the tile's seam.
    x &= 63;
    for (int dx = 0; dx <= 2; ++dx)
        for (int dy = 0; dy <= 1; ++dy) {
            int px = (x - dx) & 63, py = y - dy;
            if (hash3(px, py, 3) % 53 != 0) continue;
            if (dy == 0 && dx <= 1) return col('D');
            if (dy == 1 && dx >= 1) return col('c');
        }
    if (hash3(x, y, 5) % 17 == 0) return col('c');
    return col('C');
}

// A small stone set into the dirt.
void stone(BITMAP* b, int x, int y, int w, int wrap) {
    static const char* shape[4] = {".cccc.", "cDDDDc", "cDCCCu", ".uuuu."};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 6; ++c) {
            char ch = shape[r][c];
            if (ch == '.') continue;
            // The left three columns stay put and the right three move to the far end; column 2 is
            // repeated to fill the gap. With w 7 it is drawn at 2 and 3, and columns 3 to 5 land
            // on 4 to 6. A w of 6 gives the shape as written.
            int cx = c < 3 ? c : c + w - 6;  // stretch the middle for wider stones
            for (int k = 0; k < (c == 2 ? w - 5 : 1); ++k) {
                int px = x + cx + k;
                // Wrapping by 63 only suits a bitmap 64 columns wide.
                if (wrap) px &= 63;
                putpixel(b, px, y + r, col(ch));
            }
        }
}

BITMAP* make_dirt_ground() {
    BITMAP* b = new_pic(64, 32);
    for (int x = 0; x < 64; ++x) {
        // Grass, shade and dirt together set every pixel of the column, so the tile has no
        // see-through parts. The stones come after the loop because it would paint over them.
        int edge = grass_edge(x, 6);
        for (int y = 0; y < 32; ++y) {
            if (y < edge)
                putpixel(b, x, y, grass_pixel(x, y, edge));
            else if (y == edge)
                putpixel(b, x, y, col('c'));  // shade under the grass
            else
                putpixel(b, x, y, dirt_pixel(x, y));
        }
    }
    stone(b, 6, 20, 7, 1);
    stone(b, 40, 25, 6, 1);
    stone(b, 58, 14, 6, 1);  // crosses the right edge and wraps
    return b;
}

BITMAP* make_grass_platform() {
    const int w = 64, h = 16;
    BITMAP* b = new_pic(w, h);
    // The last drawn row of the six outermost columns, counted from either end; the columns
    // between reach row 15. Columns 2 and 61 are both 2 from an end, so both stop at row 11.
    static const int end_bottom[6] = {6, 9, 11, 12, 13, 14};
    auto bottom = [&](int x) {
        int d = std::min(x, w - 1 - x);
        return d < 6 ? end_bottom[d] : 15;
    };
    auto inside = [&](int x, int y) {
        // The range test on x must come before bottom(x): for a column outside the platform,
        // bottom would index its table with a negative number. The rim test below does ask about
        // columns -1 and w.
        if (x < 0 || x >= w || y < 0 || y > bottom(x)) return false;
        if (y == 0 && (x == 0 || x == w - 1)) return false;  // round the top corners
        return true;
    };
    for (int x = 0; x < w; ++x) {
        int edge = grass_edge(x, 4);
        for (int y = 0; y < h; ++y) {
            if (!inside(x, y)) continue;
            bool rim = !inside(x - 1, y) || !inside(x + 1, y) || !inside(x, y - 1) ||
                       !inside(x, y + 1);
            // The rim is tested ahead of the dirt colours so that the outline stays unbroken. In a
            // middle column row 15 is rim, and row 14 is the shadow row, since two rows below it
            // is already outside.
            int c;
            if (y < edge)
                c = rim ? col('q') : grass_pixel(x, y, edge);
            else if (rim)
                c = col('u');
            else if (y == edge)
                c = col('c');
            else if (!inside(x, y + 2))
                c = col('c');  // the underside is in shadow
            else
                c = dirt_pixel(x, y + 9);
            putpixel(b, x, y, c);
        }
    }
    // The stone lies well inside the platform, so it needs no wrapping.
    stone(b, 24, 9, 6, 0);
    return b;
}

// ---------------------------------------------------------------- sky

struct Puff {
    // The centre is relative to the cloud's middle and its base line, so a negative y lies above
    // the base.
    int x, y, r;
};

// A cloud: a union of puffs over a flat base, white on top, bluish below, light outline.
void cloud(BITMAP* b, int cx, int base, const std::vector<Puff>& puffs) {
    // Tests the cloud's shape with its puffs and base widened by grow. A pixel that is in at 1 but
    // not at 0 is therefore the outline.
    auto in = [&](int x, int y, int grow) {
        if (y > base + grow) return false;
        for (const Puff& p : puffs) {
            int dx = x - (cx + p.x), dy = y - (base + p.y);
            int r = p.r + grow;
            if (dx * dx + dy * dy <= r * r) return true;
        }
        return false;
    };
    // The same puffs, 2 smaller and moved 2 left and 3 up. What they miss is the lower right of
    // the cloud, which gets the bluish shade.
    auto lit = [&](int x, int y) {
        for (const Puff& p : puffs) {
            int dx = x - (cx + p.x - 2), dy = y - (base + p.y - 3);
            int r = p.r - 2;
            if (dx * dx + dy * dy <= r * r) return true;
        }
        return false;
    };
    // The box must hold the whole cloud: a puff reaching more than 120 columns from the middle or
    // 80 rows above the base would be cut off. For clouds near a side the box itself runs off the
    // picture, which the loop skips.
    int minx = cx - 120, maxx = cx + 120, miny = base - 80;
    for (int y = miny; y <= base + 1; ++y)
        for (int x = minx; x <= maxx; ++x) {
            if (x < 0 || x >= b->w || y < 0 || y >= b->h) continue;
            if (in(x, y, 0)) {
                int c;
                if (y >= base - 1)
                    c = rgb(196, 218, 242);
                else if (lit(x, y))
                    c = rgb(255, 255, 255);
                else
                    c = rgb(224, 238, 252);
                putpixel(b, x, y, c);
            } else if (in(x, y, 1)) {
                putpixel(b, x, y, rgb(168, 202, 238));
            }
        }
}

BITMAP* make_sky() {
    const int w = 640, h = 480;
    BITMAP* b = new_pic(w, h);
    Rgb top{78, 152, 232}, low{196, 230, 252};
    for (int y = 0; y < h; ++y) {
        // The sky reaches its lightest colour at row 400 and keeps it below. The curve t * t * (3
        // - 2 * t) flattens the change at both ends: row 100 gives t 0.25 and a mix of about 0.16,
        // row 200 exactly 0.5.
        double t = std::min(1.0, y / 400.0);
        hline(b, 0, y, w - 1, mix(top, low, t * t * (3 - 2 * t)));
    }
    cloud(b, 110, 92, {{-34, -6, 18}, {-10, -18, 26}, {20, -12, 22}, {44, -4, 14}});
    cloud(b, 470, 60, {{-26, -4, 14}, {-4, -14, 20}, {20, -8, 15}});
    cloud(b, 330, 190, {{-18, -4, 12}, {0, -10, 15}, {18, -4, 11}});
    cloud(b, 590, 230, {{-30, -6, 16}, {-6, -16, 22}, {22, -8, 16}, {40, -2, 9}});
    cloud(b, 60, 270, {{-14, -4, 10}, {2, -9, 13}, {16, -3, 9}});
    // Distant hills, pale so the level art stays in front.
    Rgb far{156, 202, 228}, far_rim{184, 222, 240};
    Rgb near{128, 190, 172}, near_rim{160, 212, 186};
    for (int x = 0; x < w; ++x) {
        // The far hill is filled down to the bottom and the near one is then painted over it, so
        // the order matters. The first three rows of each hill form its light rim.
        int yf = int(372 + 22 * std::sin(x * 0.0105 + 1.0) + 10 * std::sin(x * 0.031 + 0.4));
        for (int y = yf; y < h; ++y) putpixel(b, x, y, y < yf + 3 ? solid(far_rim) : solid(far));
        int yn = int(420 + 18 * std::sin(x * 0.0150 + 2.2) + 8 * std::sin(x * 0.047 + 1.3));
        for (int y = yn; y < h; ++y) putpixel(b, x, y, y < yn + 3 ? solid(near_rim) : solid(near));
    }
    // A few soft tree tops on the near hills.
    for (int i = 0; i < 14; ++i) {
        int x = 20 + i * 46 + int(hash3(i, 0, 21) % 20);
        // This must stay the same formula as the near hill's above, or the trees leave the ridge.
        // The second circle sits one right and three down and covers most of the first, which
        // leaves a light rim on top.
        int yn = int(420 + 18 * std::sin(x * 0.0150 + 2.2) + 8 * std::sin(x * 0.047 + 1.3));
        int r = 5 + int(hash3(i, 1, 21) % 4);
        circlefill(b, x, yn + 2, r, solid(near_rim));
        circlefill(b, x + 1, yn + 5, r, solid(near));
    }
    return b;
}

// ---------------------------------------------------------------- logo

// Scales the letter maps up, rounds their corners, and draws them with a thick outline,
// a three-shade warm fill and a soft drop shadow.
BITMAP* render_logo(const std::vector<std::string>& letters, const std::vector<int>& bounce,
                    int scale, int gap) {
    // Letter sizes and gap count in map cells, bounce in final pixels. bounce needs one entry for
    // each letter.
    int cells_w = 0, cells_h = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        BITMAP* l = get(letters[i]);
        cells_w += l->w + (i ? gap : 0);
        cells_h = std::max(cells_h, l->h);
    }
    const int margin = 8;
    // The extra 8 rows make room for the largest bounce passed in, which is 8. The margin then
    // still holds the outline, 3 pixels, and the shadow, which falls 3 right and 4 down; a larger
    // bounce would eat into it.
    int W = cells_w * scale + 2 * margin, H = cells_h * scale + 2 * margin + 8;
    std::vector<unsigned char> fill(W * H, 0);
    // Reads outside the area answer not filled, so the neighbour tests below need no range checks.
    auto F = [&](int x, int y) -> bool {
        return x >= 0 && y >= 0 && x < W && y < H && fill[y * W + x];
    };
    int cx = 0;
    for (size_t i = 0; i < letters.size(); ++i) {
        BITMAP* l = get(letters[i]);
        auto cell = [&](int x, int y) { return x >= 0 && y >= 0 && x < l->w && y < l->h && !is_mask(l, x, y); };
        int ox = margin + cx * scale, oy = margin + bounce[i];
        // The corner radius in whole pixels: 4 for a scale of 6.
        const int r = scale * 2 / 3;
        for (int y = 0; y < l->h; ++y)
            for (int x = 0; x < l->w; ++x) {
                if (!cell(x, y)) continue;
                for (int py = 0; py < scale; ++py)
                    for (int px = 0; px < scale; ++px) {
                        // Cut a quarter circle from each outer corner of the cell.
                        bool keep = true;
                        for (int sx = -1; sx <= 1; sx += 2)
                            for (int sy = -1; sy <= 1; sy += 2) {
                                // A corner is cut only when the cell has no neighbour on either of
                                // its two sides; otherwise cells of one stroke would show notches
                                // where they join.
                                if (cell(x + sx, y) || cell(x, y + sy)) continue;
                                // qx and qy grow from 0 towards the corner. With scale 6 and r 4,
                                // the top left pixel has 3 and 3, and 18 is over the limit of 10,
                                // so it goes; the next one along has 2 and 3, 13, and goes too;
                                // the third has 1 and 3, exactly 10, and stays. Three pixels are
                                // lost at each free corner.
                                int qx = sx < 0 ? r - 1 - px : px - (scale - r);
                                int qy = sy < 0 ? r - 1 - py : py - (scale - r);
                                if (qx > 0 && qy > 0 && qx * qx + qy * qy > (r - 1) * (r - 1) + 1)
                                    keep = false;
                            }
                        if (keep) fill[(oy + y * scale + py) * W + ox + x * scale + px] = 1;
                    }
            }
        cx += l->w + gap;
    }
    // Outside = reachable from the border without crossing a letter; the rest are holes.
    std::vector<unsigned char> outside(W * H, 0);
    // A flood fill with its own stack, so a large logo cannot exhaust the call stack. It starts
    // from the top and bottom rows; the empty margin lets it reach the sides from there.
    std::vector<int> stack;
    for (int x = 0; x < W; ++x) stack.push_back(x), stack.push_back((H - 1) * W + x);
    while (!stack.empty()) {
        int p = stack.back();
        stack.pop_back();
        // A pixel can be pushed by several neighbours before it is handled; this test drops the
        // repeats, which also makes the loop end.
        if (outside[p] || fill[p]) continue;
        outside[p] = 1;
        int x = p % W, y = p / W;
        if (x > 0) stack.push_back(p - 1);
        if (x < W - 1) stack.push_back(p + 1);
        if (y > 0) stack.push_back(p - W);
        if (y < H - 1) stack.push_back(p + W);
    }
    // The + 1 rounds the reach out a little: for d 1 the diagonal neighbours count as well, for d
    // 3 a step of 3 and 1 does.
    auto near_fill = [&](int x, int y, int d) {
        for (int dy = -d; dy <= d; ++dy)
            for (int dx = -d; dx <= d; ++dx)
                if (dx * dx + dy * dy <= d * d + 1 && F(x + dx, y + dy)) return true;
        return false;
    };
    BITMAP* b = new_pic(W, H);
    // Marks letters and outline together as what casts the shadow. Shadow pixels are not added, or
    // they would cast shadows of their own.
    std::vector<unsigned char> inked(W * H, 0);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            int p = y * W + x;
            if (fill[p]) {
                // t is 0 at the top of a letter without bounce. The factor 1.2 brings the full
                // orange at five sixths of the height, and mix holds it from there on.
                double t = double(y - margin) / (cells_h * scale);
                int c = mix(pal('Z'), Rgb{255, 150, 46}, t * 1.2);
                // These tests look a few pixels away for the end of the letter: the top two rows
                // get the highlight and the left two columns half of it. The bottom three rows are
                // tested last, so the dark shade wins where a stroke is thin.
                if (!F(x, y - 2)) c = col('z');
                else if (!F(x - 2, y)) c = mix(pal('z'), pal('Z'), 0.5);
                if (!F(x, y + 3)) c = rgb(232, 110, 30);
                putpixel(b, x, y, c);
                inked[p] = 1;
            } else if (near_fill(x, y, outside[p] ? 3 : 1)) {
                // The outline is 3 pixels thick on the outside but 1 within a hole, so that small
                // holes, such as the one in an e, stay open.
                putpixel(b, x, y, col('K'));
                inked[p] = 1;
            }
        }
    // Drop shadow below and right of the outline.
    for (int y = H - 1; y >= 0; --y)
        for (int x = W - 1; x >= 0; --x) {
            int p = y * W + x;
            // Holes are left out, so no shadow appears inside a letter.
            if (inked[p] || !outside[p]) continue;
            int sx = x - 3, sy = y - 4;
            if (sx >= 0 && sy >= 0 && inked[sy * W + sx]) putpixel(b, x, y, rgb(196, 212, 236));
        }
    return b;
}

// ---------------------------------------------------------------- title and buttons

BITMAP* make_title() {
    BITMAP* b = new_pic(640, 150, rgb(255, 255, 255));
    // The letter maps come from the map files, so those must be loaded before this runs.
    BITMAP* logo = render_logo({"_logo_W", "_logo_i", "_logo_n", "_logo_g", "_logo_l", "_logo_e",
                                "_logo_s", "_logo_s"},
                               {0, 6, 2, 8, 0, 6, 2, 8}, 6, 2);
    int lx = 36, ly = 6;
    draw_sprite(b, logo, lx, ly);
    std::string tag = "a fly who cannot fly";
    text_shadowed(b, tag, lx + 12, 124, rgb(70, 110, 180), rgb(206, 220, 240), 2);
    // The mascot, big, with a soft shadow and flap marks by its useless wings.
    const int fx = 500, fy = 14, fs = 5;
    // Positions on the mascot are given in its own pixels times fs, so this is column 11, row 24
    // of the sprite: 555, 131 on the title. It is drawn before the fly, which stands on top of it.
    ellipsefill(b, fx + 11 * fs, fy + 24 * fs - 3, 48, 7, rgb(222, 230, 242));
    put_scaled(b, get("fly_stand"), fx, fy, fs);
    const int lc = rgb(140, 170, 214);
    // Start and end of each mark, in title pixels from the sprite's column 3, row 5, which is at
    // 515, 39. The first runs from 511, 47 to 503, 41. Each is drawn twice, one column apart, for
    // a width of 2.
    const int marks[3][4] = {{-4, 8, -12, 2}, {-6, 18, -16, 18}, {6, 4, 4, -6}};
    for (const auto& m : marks)
        for (int t = 0; t < 2; ++t)
            line(b, fx + 3 * fs + m[0] + t, fy + 5 * fs + m[1], fx + 3 * fs + m[2] + t, fy + 5 * fs + m[3], lc);
    destroy_bitmap(logo);
    return b;
}

struct ButtonLook {
    // Palette characters for the body, the lighter upper part and the lip along the bottom.
    char base, light, dark;
};

BITMAP* make_button(int w, int h, const std::string& label, ButtonLook look, bool hot) {
    BITMAP* b = new_pic(w, h);
    const int r = 10;
    Rgb base = pal(look.base), light = pal(look.light), dark = pal(look.dark);
    if (hot) {
        // Lighter body and a golden rim: the highlight reads at a glance.
        base = Rgb{(base.r + light.r) / 2, (base.g + light.g) / 2, (base.b + light.b) / 2};
        round_rect(b, 0, 0, w - 1, h - 1, r, col('K'));
        round_rect(b, 2, 2, w - 3, h - 3, r - 2, col('Z'));
        round_rect(b, 4, 4, w - 5, h - 5, r - 4, col('K'));
    } else {
        round_rect(b, 0, 0, w - 1, h - 1, r, col('K'));
    }
    // How far the body sits in from the edge: past a 2 pixel outline, or past outline, golden ring
    // and inner line at 2 + 2 + 1 = 5.
    int in = hot ? 5 : 2;
    // The body gets a bitmap of its own because the shading asks where its shape ends. In b the
    // outline already covers that area, so is_mask could not tell.
    BITMAP* body = new_pic(w, h);
    round_rect(body, in, in, w - 1 - in, h - 1 - in, r - in + 1, solid(base));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (is_mask(body, x, y)) continue;
            int c = solid(base);
            // For a plain button 40 high the body fills rows 2 to 37 in its middle columns. The
            // lip is then rows 34 to 37, the lighter part ends above row 14, and row 2 gets the
            // brightest line. Near the corners the same tests follow the curve.
            if (is_mask(body, x, y + 4)) c = solid(dark);  // bottom lip
            else if (is_mask(body, x, y - 2) || y < in + (h - 2 * in) / 3) c = mix(light, base, 0.35);
            if (is_mask(body, x, y - 1) && !is_mask(body, x, y + 4)) c = mix(light, Rgb{255, 255, 255}, 0.5);
            putpixel(b, x, y, c);
        }
    destroy_bitmap(body);
    int tw = text_w(label, 2);
    // Text at scale 2 is 16 rows high. "Play" is 64 wide, so on a 120 by 40 button it starts at
    // 28, 11.
    int tx = (w - tw) / 2, ty = (h - 16) / 2 - 1;
    text(b, label, tx + 2, ty + 2, col('K'), 2);
    text(b, label, tx, ty, rgb(255, 255, 255), 2);
    return b;
}

// ---------------------------------------------------------------- sign panel

BITMAP* make_textbox() {
    const int w = 620, h = 64;
    BITMAP* b = new_pic(w, h);
    // Each panel is painted over the one before and is 2 pixels smaller on every side, which
    // leaves rings of the outer colours. The last one starts at row 30 to keep the heading strip
    // free.
    round_rect(b, 0, 0, w - 1, h - 1, 12, col('K'));
    round_rect(b, 2, 2, w - 3, h - 3, 10, col('L'));
    round_rect(b, 4, 4, w - 5, h - 5, 8, col('B'));
    round_rect(b, 6, 30, w - 7, h - 7, 6, col('N'));
    // Heading tab with a tiny sign icon.
    draw_sprite(b, get("_sign_icon"), 14, 8);
    text_shadowed(b, "Sign", 34, 13, col('Z'), col('K'));
    std::string hint = "X closes";
    // Set by its right end: 8 characters are 64 wide, so the hint starts at 620 - 18 - 64 = 538.
    text(b, hint, w - 18 - text_w(hint), 13, col('L'));
    return b;
}

// ---------------------------------------------------------------- help page

// A key cap: rounded, with a darker lip, and an arrow or a short label.
void keycap(BITMAP* b, int x, int y, const std::string& label) {
    // keycap_w must give the same width, since the help page uses it to place whatever follows a
    // cap. A single character or arrow takes 22, "Esc" takes 10 + 24 = 34.
    int w = label.size() <= 1 || label[0] == '<' || label[0] == '>' || label[0] == '^' || label[0] == 'v'
                ? 22
                : 10 + text_w(label);
    const int h = 20;
    // Three layers: the outline, the lip colour over the whole cap, then the face, which ends
    // three rows higher and so leaves the lip visible below.
    round_rect(b, x, y, x + w - 1, y + h - 1, 4, col('K'));
    round_rect(b, x + 1, y + 1, x + w - 2, y + h - 2, 3, col('X'));
    round_rect(b, x + 1, y + 1, x + w - 2, y + h - 5, 3, col('I'));
    hline(b, x + 3, y + 2, x + w - 4, rgb(255, 255, 255));
    int cx = x + w / 2, cy = y + 8, k = col('K');
    if (label == "<")
        triangle(b, cx - 5, cy, cx + 3, cy - 5, cx + 3, cy + 5, k);
    else if (label == ">")
        triangle(b, cx + 5, cy, cx - 3, cy - 5, cx - 3, cy + 5, k);
    else if (label == "^")
        triangle(b, cx, cy - 5, cx - 5, cy + 3, cx + 5, cy + 3, k);
    else if (label == "v")
        triangle(b, cx, cy + 5, cx - 5, cy - 3, cx + 5, cy - 3, k);
    else
        text(b, label, x + (w - text_w(label)) / 2, y + 5, k);
}

int keycap_w(const std::string& label) {
    return (label == "<" || label == ">" || label == "^" || label == "v" || label.size() <= 1) ? 22
                                                                                               : 10 + text_w(label);
}

// A line of text where *words* are drawn in the accent colour.
void rich_text(BITMAP* b, const std::string& s, int x, int y) {
    bool accent = false;
    std::string run;
    // Draws the words gathered so far in the current colour and moves x past them. It must run
    // before accent changes, or the words would take the colour of the next part. An empty run
    // draws nothing and leaves x where it is.
    auto flush = [&]() {
        text(b, run, x, y, accent ? col('O') : col('K'));
        x += text_w(run);
        run.clear();
    };
    for (char c : s) {
        if (c == '*') {
            flush();
            accent = !accent;
        } else {
            run += c;
        }
    }
    // The text after the last star is still waiting in run.
    flush();
}

// A key cap or an icon, then the words. Keys sit in a column on the left, words at x 100,
// pictures in a column on the right (x 528 and up, never in the bottom-right corner where
// the help screen's Play button goes).
BITMAP* make_instructions() {
    const int w = 640, h = 300;
    BITMAP* b = new_pic(w, h, rgb(255, 255, 255));
    auto heading = [&](const std::string& s, int x, int y, char c) {
        text(b, s, x + 1, y + 1, col('K'), 2);
        text(b, s, x, y, col(c), 2);
    };
    struct Row {
        std::vector<std::string> keys;
        std::string words;
    };
    const int x0 = 16, tx = 100, step = 21;
    // Draws one line for each entry and returns the y below the last, from which the next heading
    // is placed. The first list starts at 24 and returns 24 + 5 * 21 = 129; the second starts at
    // 157 and its six rows end at 283, inside the 300 of the page.
    auto rows = [&](const std::vector<Row>& list, int y) {
        for (const Row& r : list) {
            int kx = x0;
            for (size_t i = 0; i < r.keys.size(); ++i) {
                // The word "key" stands for the picture instead of a cap. It does not move kx, so
                // it should be the only entry of its row.
                if (r.keys[i] == "key") {
                    draw_sprite(b, get("gold_key"), kx, y + 2);
                    continue;
                }
                // With two arrows the first cap is at 16, the slash at 40 and the second cap at
                // 50, ending before the words at 100.
                if (i) {
                    text(b, "/", kx, y + 6, col('X'));
                    kx += 10;
                }
                keycap(b, kx, y, r.keys[i]);
                kx += keycap_w(r.keys[i]) + 2;
            }
            rich_text(b, r.words, tx, y + 6);
            y += step;
        }
        return y;
    };
    int y = 2;
    heading("Move", x0, y, 'p');
    y = rows({{{"<", ">"}, "*Walk* left and right. They also *steer* in the air."},
              {{"^"}, "*Jump*."},
              {{"<", ">"}, "In the air, hold an arrow *towards a wall*: *cling*!"},
              {{"^"}, "While clinging: *jump off* the wall, extra high!"},
              {{"v"}, "While clinging: *let go*."}},
             y + 22);
    heading("Play", x0, y + 4, 'g');
    rows({{{"X"}, "Beside a *sign*: *read* it. *X* again closes it."},
          {{"key"}, "Take the *key*, then touch the *door*."},
          {{}, "Don't touch *robots*. Don't *fall off* the screen!"},
          {{"P"}, "*Pause*. In its menu: UP/DOWN, then ENTER."},
          {{"Esc"}, "Back to the *title* screen."},
          {{"Q"}, "*Quit* (on the title or help screen)."}},
         y + 28);
    // Right column, top: the fly clinging to a wall, and the jump away from it.
    const int wx = 614, wy = 20;
    rectfill(b, wx, wy, wx + 14, wy + 96, col('X'));
    // Rows of bricks 12 high, with the upright joint at 4 or 10 in turn. The min keeps the last
    // joint from running below the wall.
    for (int k = 0; k <= 96; k += 12) {
        hline(b, wx, wy + k, wx + 14, col('x'));
        vline(b, wx + ((k / 12) % 2 ? 4 : 10), wy + k, std::min(wy + k + 12, wy + 96), col('x'));
    }
    hline(b, wx + 1, wy, wx + 14, col('i'));
    vline(b, wx - 1, wy, wy + 96, col('K'));
    // The pose has its body in columns 0 to 18, see bounds, so at double size it is 38 wide.
    // Starting at 575 it ends at 612, right against the wall's dark edge at 613.
    put_scaled(b, get("fly_grabr"), wx - 1 - 19 * 2, wy + 50, 2);
    put_scaled(b, get("fly_jumpl"), 530, wy + 2, 2);
    // A dotted path from the clinging fly up to the jumping one. The k * k / 2 term bends it: the
    // first dot is at 586, 78, the last at 556, 60.
    for (int k = 0; k < 6; ++k) circlefill(b, 586 - k * 6, wy + 58 - k * 6 + k * k / 2, 1, col('L'));
    // Right column, middle: key, then door.
    int ky = 150;
    draw_sprite(b, get("gold_key"), 534, ky + 22);
    triangle(b, 566, ky + 24, 566, ky + 34, 572, ky + 29, col('X'));
    draw_sprite(b, get("goal"), 582, ky);
    // Right column, low (clear of the Play button corner): a robot to keep away from.
    draw_sprite(b, get("robot_standl"), 560, 222);
    circlefill(b, 546, 224, 7, col('K'));
    circlefill(b, 546, 224, 6, col('e'));
    rectfill(b, 545, 219, 547, 225, rgb(255, 255, 255));
    rectfill(b, 545, 227, 547, 228, rgb(255, 255, 255));
    return b;
}

// ---------------------------------------------------------------- output

// The archive's names are the game's own list (content/content.h).


struct Size {
    // Compared as the start of a picture's name, so one row can cover all the poses of a figure.
    const char* name;
    int w, h;
};

// The sizes the game relies on beyond the object kinds' pictures (map/map.h): every fly pose is
// the fly's box, every robot frame the robot's.
const Size sizes[] = {
    {"fly_", fly_size, fly_size}, {"robot_", 0, 0},          {"bac_bluesky", 640, 480},
    {"menu_title", 640, 150},     {"btn_play1", 120, 40},     {"btn_play2", 128, 48},
    {"btn_help1", 120, 40},       {"btn_help2", 120, 40},     {"mouse_cursor", 16, 16},
    {"textbox2", 620, 64},        {"instructions", 640, 300}};

void check_size(const std::string& name, BITMAP* b) {
    Size want{nullptr, 0, 0};
    // An object kind's own picture is matched by its full name, with or without .bmp, and takes
    // precedence. The table below is asked only when no kind matched, and its first fitting row
    // counts, so a more specific name would have to stand above a shorter one.
    for (const ObjectKind& k : object_kinds)
        if (name == k.picture || name + ".bmp" == k.picture) want = Size{k.picture, k.w, k.h};
    for (const Size& s : sizes)
        if (want.name == nullptr && name.compare(0, std::string(s.name).size(), s.name) == 0) want = s;
    if (want.name == std::string("robot_")) want = Size{"robot_", kind_of(OBJ_ROBOT)->w, kind_of(OBJ_ROBOT)->h};
    if (want.name == nullptr) fail("no size known for " + name);
    if (b->w != want.w || b->h != want.h)
        fail(name + " is " + std::to_string(b->w) + "x" + std::to_string(b->h) + ", must be " +
             std::to_string(want.w) + "x" + std::to_string(want.h));
}

// Where the game draws each picture relative to its box, so where the body may be.
// Outside these columns only exhaust puff colours are allowed.
struct Bounds {
    const char* name;
    // Both columns are included in the allowed range.
    int first, last;
};
const Bounds bounds[] = {
    {"fly_walkr", 0, 18}, {"fly_walkl", 0, 20}, {"fly_jumpl", 0, 19},  {"fly_grabr", 0, 18},
    {"fly_grabl", 0, 18}, {"robot_standr", 15, 44}, {"robot_walkr", 15, 44},
    {"robot_standl", 0, 29}, {"robot_walkl", 0, 29}};

void check_bounds(const std::string& name, BITMAP* b) {
    int puff = col('F'), puff_shade = col('f');
    for (const Bounds& r : bounds) {
        // Names are matched by their start, so numbered frames share one entry. A picture without
        // an entry is not limited.
        if (name.compare(0, std::string(r.name).size(), r.name) != 0) continue;
        for (int y = 0; y < b->h; ++y)
            for (int x = 0; x < b->w; ++x) {
                int c = getpixel(b, x, y);
                if ((x < r.first || x > r.last) && c != mask_col && c != puff && c != puff_shade)
                    fail(name + ": pixel at column " + std::to_string(x) + " is outside columns " +
                         std::to_string(r.first) + ".." + std::to_string(r.last));
            }
    }
    if (name == "fly_grabl") {
        bool touches = false;
        for (int y = 0; y < b->h; ++y) touches = touches || !is_mask(b, 0, y);
        if (!touches) fail("fly_grabl: the clinging legs must reach column 0");
    }
}

void save(const std::string& dir, const std::string& name, const std::string& file) {
    BITMAP* b = get(name);
    // Both checks stop the build before the file is written, so a picture that breaks the rules
    // does not reach the output directory.
    check_size(name, b);
    check_bounds(name, b);
    std::string path = dir + "/" + file;
    if (save_bitmap(path.c_str(), b, nullptr) != 0) fail("cannot write " + path);
}

void draw_all() {
    // Needs the map files loaded first: the title, the sign panel and the help page copy pictures
    // from them.
    store("dirt_ground", make_dirt_ground());
    store("grass_platform", make_grass_platform());
    store("bac_bluesky", make_sky());
    store("menu_title", make_title());
    ButtonLook green{'g', 'H', 'k'}, blue{'p', 'P', 'O'};
    store("btn_play1", make_button(120, 40, "Play", green, false));
    store("btn_play2", make_button(128, 48, "Play", green, true));
    store("btn_help1", make_button(120, 40, "Help", blue, false));
    store("btn_help2", make_button(120, 40, "Help", blue, true));
    store("textbox2", make_textbox());
    store("instructions", make_instructions());
}

// The desktop icon: the standing fly cut to its drawn pixels, scaled up by a whole factor (so
// its pixels stay crisp) and centred on a see-through square.
BITMAP* make_icon(int size) {
    BITMAP* fly = get("fly_stand");
    // The box starts inside out, so the first drawn pixel sets all four sides. If there is none,
    // x1 is still -1, which is tested below.
    int x0 = fly->w, y0 = fly->h, x1 = -1, y1 = -1;
    for (int y = 0; y < fly->h; ++y)
        for (int x = 0; x < fly->w; ++x)
            if (!is_mask(fly, x, y)) {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
    if (x1 < 0) fail("fly_stand has no drawn pixel");
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    // Whole-number division gives the largest factor that fits. For a drawn area 20 by 22 and a
    // size of 48 it is 2, giving 40 by 44 with borders of 4 and 2.
    const int scale = size / std::max(w, h);
    if (scale < 1) fail("fly_stand is larger than a " + std::to_string(size) + " px icon");
    BITMAP* icon = new_pic(size, size);
    const int left = (size - w * scale) / 2, top = (size - h * scale) / 2;
    // Dividing by scale turns each pixel of the fly into a square block. See-through pixels are
    // copied as mask_col and so stay see-through. The caller frees the icon.
    for (int y = 0; y < h * scale; ++y)
        for (int x = 0; x < w * scale; ++x)
            putpixel(icon, left + x, top + y, getpixel(fly, x0 + x / scale, y0 + y / scale));
    return icon;
}

const int icon_sizes[] = {32, 48, 128, 256};
// Must be one of icon_sizes, since save_icons writes the XPM while it goes through them.
const int window_icon_size = 48;

// The window's icon as X11 takes it: an XPM, which is C source the game compiles in. One
// character a colour, in the order first met, so the file is the same on every build.
void save_xpm(const std::string& path, BITMAP* icon) {
    // The space is kept for see-through pixels. Quotes and backslashes must stay out of this list,
    // because the characters end up inside C string literals.
    static const std::string keys = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::vector<int> colours;
    std::string rows;
    for (int y = 0; y < icon->h; ++y) {
        rows += "\"";
        for (int x = 0; x < icon->w; ++x) {
            if (is_mask(icon, x, y)) {
                rows += ' ';
                continue;
            }
            const int c = getpixel(icon, x, y);
            auto at = std::find(colours.begin(), colours.end(), c);
            if (at == colours.end()) {
                if (colours.size() == keys.size()) fail("the window icon has too many colours");
                // Adding to the vector can move its contents, so the position is taken anew from
                // insert. The position in colours also picks the character in keys, here and in
                // the colour table below.
                at = colours.insert(colours.end(), c);
            }
            rows += keys[static_cast<size_t>(at - colours.begin())];
        }
        rows += y + 1 < icon->h ? "\",\n" : "\"\n";
    }
    // Binary mode keeps the line ends the same on every platform.
    std::ofstream out(path, std::ios::binary);
    // The rows were gathered first because the heading must state the number of colours. It is one
    // more than the list holds, for the see-through entry, and the final 1 is the number of
    // characters for each pixel.
    out << "/* XPM */\n/* The fly, drawn by wingless-artgen from data/art. */\n"
        << "static const char* wingless_xpm[] = {\n"
        << "\"" << icon->w << " " << icon->h << " " << colours.size() + 1 << " 1\",\n"
        << "\"  c None\",\n";
    for (size_t i = 0; i < colours.size(); ++i) {
        // Holds '#', six digits and the closing zero, exactly 8.
        char hex[8];
        std::snprintf(hex, sizeof hex, "#%02X%02X%02X", getr32(colours[i]), getg32(colours[i]), getb32(colours[i]));
        out << "\"" << keys[i] << " c " << hex << "\",\n";
    }
    out << rows << "};\n";
    if (!out) fail("cannot write " + path);
}

void save_icons(const std::string& dir) {
    for (int size : icon_sizes) {
        BITMAP* icon = make_icon(size);
        const std::string path = dir + "/wingless-" + std::to_string(size) + ".png";
        std::string error;
        // The result is kept and looked at only after the icon is freed, since fail does not
        // return.
        const bool written = write_png(path, icon, true, error);
        if (size == window_icon_size) save_xpm(dir + "/wingless.xpm", icon);
        destroy_bitmap(icon);
        if (!written) fail("cannot write " + path + ": " + error);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool icons = argc > 1 && std::string(argv[1]) == "--icons";
    if (icons) {
        // Dropping the option moves the other arguments to the places they have without it, so the
        // code below serves both forms.
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: wingless-artgen [--icons] OUT_DIR palette.txt MAP.txt...\n");
        return 2;
    }
    // Without a system driver the library needs no display, yet bitmaps in memory can still be
    // drawn on.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "artgen: cannot start the library\n");
        return 1;
    }
    set_color_depth(32);
    // This magenta is the colour the library's sprite functions skip in 32-bit pictures; with
    // another one, draw_sprite would paint the backgrounds too. It must be set before load_art
    // makes its first picture.
    mask_col = makecol32(255, 0, 255);
    const std::string out = argv[1];
    load_palette(argv[2]);
    // The order of the map files matters: a compose or mirror block can use only pictures from its
    // own file above it or from files before.
    for (int i = 3; i < argc; ++i) load_art(argv[i]);
    // The icons need just the fly from the map files, so the large pictures are not drawn.
    if (icons) {
        save_icons(out);
        return 0;
    }
    draw_all();
    // A listed name that neither the maps nor draw_all defined stops the build in get. Pictures
    // not saved here or below, such as parts for composing, simply stay in memory.
    for (const char* n : archive_names) save(out, n, std::string(n) + ".bmp");
    save(out, "goal", "goal.bmp");
    save(out, "sign", "sign.bmp");
    save(out, "textbox2", "textbox2.bmp");
    save(out, "instructions", "instructions.bmp");
    return 0;
}

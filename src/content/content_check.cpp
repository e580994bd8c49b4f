// SPDX-License-Identifier: MIT
#include "content/content_check.h"

#include <cstdint>
#include <string>
#include <vector>

#include "map/map.h"

namespace {

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
unsigned le16(const unsigned char* p) { return p[0] | p[1] << 8; }

// A bounded view of bytes; every read says whether the bytes were there.
struct Bytes {
    const unsigned char* data;
    size_t size;
    size_t pos = 0;

    size_t left() const { return size - pos; }
    bool take(size_t n, const unsigned char*& at) {
        if (n > left()) return false;
        at = data + pos;
        pos += n;
        return true;
    }
    bool skip(size_t n) {
        const unsigned char* at;
        return take(n, at);
    }
    bool be32(int32_t& v) {
        const unsigned char* p;
        if (!take(4, p)) return false;
        v = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
                                 static_cast<uint32_t>(p[2]) << 8 | p[3]);
        return true;
    }
    bool be16(int& v) {
        const unsigned char* p;
        if (!take(2, p)) return false;
        v = p[0] << 8 | p[1];
        return true;
    }
    bool u8(int& v) {
        const unsigned char* p;
        if (!take(1, p)) return false;
        v = p[0];
        return true;
    }
};

// A four-letter type code as the archive stores it.
int32_t id(const char* s) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(s);
    return static_cast<int32_t>(static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 |
                                static_cast<uint32_t>(u[2]) << 8 | u[3]);
}

// Property texts are compared by the library's UTF-8 routines, which read past the end of a
// broken sequence: only whole, valid sequences without NUL pass.
bool valid_utf8(const unsigned char* s, size_t n) {
    size_t i = 0;
    while (i < n) {
        const unsigned c = s[i];
        if (c == 0) return false;
        size_t more;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (n - i <= more) return false;
        for (size_t k = 1; k <= more; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = cp << 6 | (s[i + k] & 0x3F);
        }
        if ((more == 2 && cp < 0x800) || (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += more + 1;
    }
    return true;
}

// The archive walk: every object's sizes, every picture against its data, nested archives to a
// bounded depth, and all unpacked data within one budget.
struct ArchiveWalk {
    long unpacked = 0;  // bytes unpacked so far, against max_unpacked_archive_bytes
    int objects = 0;
    int glyphs = 0;  // of all the fonts, against max_font_glyphs
    int result = CHECK_OK;

    bool fail(int r) {
        if (result == CHECK_OK) result = r;
        return false;
    }

    // The library's LZSS: a 4096-byte ring, written from 4078; a flag bit set is a literal byte,
    // clear a 12-bit ring position and a length of 3 to 18. The library zeroes the ring below
    // 4078 only: a copy from the 18 bytes above before they are written would unpack whatever
    // its memory held, so it is refused. The whole input is unpacked; want (or -1 for any) is
    // the exact size it must give.
    bool unpack(const unsigned char* in, size_t n, long want, std::vector<unsigned char>& out) {
        // More than was wanted is a broken object; more than the budget allows is too large.
        const int overflow = want >= 0 ? static_cast<int>(CHECK_BROKEN) : static_cast<int>(LOAD_TOO_LARGE);
        out.clear();
        std::vector<unsigned char> ring(4096, 0);
        unsigned r = 4078;
        const long room = max_unpacked_archive_bytes - unpacked;
        const long limit = want >= 0 ? want : room;
        if (limit > room) return fail(LOAD_TOO_LARGE);
        size_t i = 0;
        unsigned flags = 0;
        while (i < n) {
            flags >>= 1;
            if ((flags & 0x100) == 0) {
                flags = in[i++] | 0xFF00u;
                // A packed object ends with its last token, as the packers write it: the library
                // stops reading an object once it has its size, and loses its place on any byte
                // left over.
                if (i == n) {
                    if (want >= 0) return fail(CHECK_BROKEN);
                    break;
                }
            }
            if (flags & 1) {
                if (static_cast<long>(out.size()) >= limit) return fail(overflow);
                out.push_back(in[i]);
                ring[r] = in[i++];
                r = (r + 1) & 4095;
            } else {
                if (n - i < 2) return fail(CHECK_BROKEN);
                unsigned pos = in[i] | (in[i + 1] & 0xF0u) << 4;
                const unsigned len = (in[i + 1] & 0x0Fu) + 3;
                i += 2;
                if (static_cast<long>(out.size() + len) > limit) return fail(overflow);
                for (unsigned k = 0; k < len; ++k) {
                    if (pos >= 4078 && out.size() <= pos - 4078) return fail(CHECK_BROKEN);
                    const unsigned char c = ring[pos];
                    pos = (pos + 1) & 4095;
                    out.push_back(c);
                    ring[r] = c;
                    r = (r + 1) & 4095;
                }
            }
        }
        if (want >= 0 && static_cast<long>(out.size()) != want) return fail(CHECK_BROKEN);
        unpacked += static_cast<long>(out.size());
        return true;
    }

    // A picture: a depth the library knows, a bounded size, and exactly its pixels' bytes.
    bool picture(Bytes b) {
        int bits, w, h;
        if (!b.be16(bits) || !b.be16(w) || !b.be16(h)) return fail(CHECK_BROKEN);
        int bytes_per_pixel;
        switch (bits) {
            case 8: bytes_per_pixel = 1; break;
            case 15:
            case 16: bytes_per_pixel = 2; break;
            case 24:
            case 32: bytes_per_pixel = 3; break;
            case 0xFFE0: bytes_per_pixel = 4; break;  // -32: with an alpha channel
            default: return fail(CHECK_BROKEN);
        }
        if (w > max_picture_side || h > max_picture_side) return fail(CHECK_BROKEN);
        const long pixels = static_cast<long>(w) * h;
        if (pixels > max_picture_pixels) return fail(CHECK_BROKEN);
        if (static_cast<unsigned long>(pixels * bytes_per_pixel) != b.left()) return fail(CHECK_BROKEN);
        return true;
    }

    // The objects of one archive, which must fill its bytes exactly unless it is the whole file.
    bool archive(Bytes b, int depth, bool whole_file) {
        int32_t count;
        if (!b.be32(count) || count < 0 || static_cast<size_t>(count) > b.left() / 12)
            return fail(CHECK_BROKEN);
        int properties = 0;  // before the next object
        for (int32_t c = 0; c < count;) {
            int32_t type;
            if (!b.be32(type)) return fail(CHECK_BROKEN);
            if (type == id("prop")) {
                if (++properties > max_object_properties) return fail(LOAD_TOO_LARGE);
                int32_t prop_type, size;
                const unsigned char* text;
                if (!b.be32(prop_type) || !b.be32(size) || size < 0 ||
                    !b.take(static_cast<size_t>(size), text) || !valid_utf8(text, static_cast<size_t>(size)))
                    return fail(CHECK_BROKEN);
                // The end marker's type ends the library's list of properties: the ones after it
                // would never be freed.
                if (prop_type == -1) return fail(CHECK_BROKEN);
                continue;
            }
            if (++objects > max_archive_objects) return fail(LOAD_TOO_LARGE);
            int32_t packed_size, size;
            const unsigned char* raw;
            if (!b.be32(packed_size) || !b.be32(size) || packed_size < 0 ||
                !b.take(static_cast<size_t>(packed_size), raw))
                return fail(CHECK_BROKEN);
            std::vector<unsigned char> unpacked_data;
            Bytes content{raw, static_cast<size_t>(packed_size)};
            if (size < 0) {
                if (size == INT32_MIN) return fail(CHECK_BROKEN);
                if (!unpack(raw, content.size, -static_cast<long>(size), unpacked_data)) return false;
                content = Bytes{unpacked_data.data(), unpacked_data.size()};
            } else if (size != packed_size) {
                return fail(CHECK_BROKEN);
            }
            if (!object(type, content, depth)) return false;
            properties = 0;
            ++c;
        }
        if (!whole_file && b.left() != 0) return fail(CHECK_BROKEN);
        return true;
    }

    // A sample: 8 or 16 bits (negative for stereo), a frequency, a length of frames, and exactly
    // their bytes. The library keeps any other depth as it is, and reads a cut header as -1s.
    bool sample(Bytes b) {
        int bits, freq;
        int32_t length;
        if (!b.be16(bits) || !b.be16(freq) || !b.be32(length)) return fail(CHECK_BROKEN);
        int bytes_per_frame;
        switch (bits) {
            case 8: bytes_per_frame = 1; break;
            case 16: bytes_per_frame = 2; break;
            case 0xFFF8: bytes_per_frame = 2; break;  // -8: stereo
            case 0xFFF0: bytes_per_frame = 4; break;  // -16: stereo
            default: return fail(CHECK_BROKEN);
        }
        // A frequency of 0 never plays to the end; a sample too short is read past its end.
        if (freq == 0 || length < min_sample_frames || static_cast<int64_t>(length) * 100 < freq)
            return fail(CHECK_BROKEN);
        if (static_cast<int64_t>(length) * bytes_per_frame != static_cast<int64_t>(b.left()))
            return fail(CHECK_BROKEN);
        return true;
    }

    // A run-length sprite: its header, then each line's runs up to its end marker. The library
    // decodes the runs into a block of the size the header gives and converts them to the
    // screen's depth, so the runs must make exactly that size and exactly its lines. Counts
    // are signed, little-endian, of 1 byte (8 bits), 2 (15, 16) or 4 (24, 32, -32); a positive
    // one is followed by that many pixels, a negative one skips, and the end of a line is 0,
    // 0xF81F or 0x00FF00FF. Pixels are stored in 1, 2, 3, 3 or 4 bytes and kept in 1, 2, 4, 4, 4.
    bool rle_sprite(Bytes b) {
        int bits, w, h;
        int32_t size;
        if (!b.be16(bits) || !b.be16(w) || !b.be16(h) || !b.be32(size)) return fail(CHECK_BROKEN);
        int count_bytes, stored, kept;
        uint32_t end_of_line;
        switch (bits) {
            case 8: count_bytes = 1, stored = 1, kept = 1, end_of_line = 0; break;
            case 15:
            case 16: count_bytes = 2, stored = 2, kept = 2, end_of_line = 0xF81F; break;
            case 24:
            case 32: count_bytes = 4, stored = 3, kept = 4, end_of_line = 0x00FF00FF; break;
            case 0xFFE0: count_bytes = 4, stored = 4, kept = 4, end_of_line = 0x00FF00FF; break;  // -32
            default: return fail(CHECK_BROKEN);
        }
        if (w < 1 || h < 1 || w > max_picture_side || h > max_picture_side ||
            static_cast<long>(w) * h > max_picture_pixels)
            return fail(CHECK_BROKEN);
        long kept_bytes = 0;
        for (int line = 0; line < h; ++line) {
            long x = 0;
            for (;;) {
                const unsigned char* p;
                if (!b.take(static_cast<size_t>(count_bytes), p)) return fail(CHECK_BROKEN);
                kept_bytes += count_bytes;
                const uint32_t raw = count_bytes == 1 ? p[0] : count_bytes == 2 ? le16(p) : le32(p);
                if (raw == end_of_line) break;
                const long count = count_bytes == 1   ? static_cast<int8_t>(raw)
                                   : count_bytes == 2 ? static_cast<int16_t>(raw)
                                                      : static_cast<int32_t>(raw);
                if (count == 0) return fail(CHECK_BROKEN);
                x += count < 0 ? -count : count;
                if (x > w) return fail(CHECK_BROKEN);
                if (count > 0) {
                    if (!b.skip(static_cast<size_t>(count * stored))) return fail(CHECK_BROKEN);
                    kept_bytes += count * kept;
                }
            }
            if (x != w) return fail(CHECK_BROKEN);
        }
        return (b.left() == 0 && kept_bytes == size) || fail(CHECK_BROKEN);
    }

    // One glyph of a font: a size of at least 1 by 1 and its pixels, one bit or one byte each.
    bool glyph(Bytes& b, bool mono) {
        int w, h;
        if (!b.be16(w) || !b.be16(h) || w < 1 || h < 1 || w > max_picture_side || h > max_picture_side ||
            static_cast<long>(w) * h > max_picture_pixels)
            return fail(CHECK_BROKEN);
        if (++glyphs > max_font_glyphs) return fail(LOAD_TOO_LARGE);
        const long bytes = mono ? static_cast<long>((w + 7) / 8) * h : static_cast<long>(w) * h;
        return b.skip(static_cast<size_t>(bytes)) || fail(CHECK_BROKEN);
    }

    // A font: the old fixed fonts of 8 or 16 lines (95 glyphs 8 wide, a byte a line), the old
    // proportional one (-1: 95 glyphs of a byte a pixel), or ranges of characters, each of
    // glyphs of one bit (flag 1) or one byte (flag 8) a pixel. The library crashes on a font of
    // no range, on a font whose ranges are of both kinds and on another flag.
    bool font(Bytes b) {
        int kind;
        if (!b.be16(kind)) return fail(CHECK_BROKEN);
        if (kind == 8 || kind == 16) {
            if ((glyphs += 95) > max_font_glyphs) return fail(LOAD_TOO_LARGE);
            return b.left() == static_cast<size_t>(95 * kind) || fail(CHECK_BROKEN);
        }
        if (kind == 0xFFFF) {
            for (int i = 0; i < 95; ++i)
                if (!glyph(b, false)) return false;
            return b.left() == 0 || fail(CHECK_BROKEN);
        }
        int ranges;
        if (kind != 0 || !b.be16(ranges) || ranges < 1) return fail(CHECK_BROKEN);
        int first_flag = -1;
        for (int r = 0; r < ranges; ++r) {
            int flag;
            int32_t start, end;
            if (!b.u8(flag) || !b.be32(start) || !b.be32(end)) return fail(CHECK_BROKEN);
            if ((flag != 1 && flag != 8) || (first_flag >= 0 && flag != first_flag)) return fail(CHECK_BROKEN);
            first_flag = flag;
            // Each glyph takes at least 5 bytes: a range of more cannot be whole.
            if (start < 0 || end < start || static_cast<int64_t>(end) - start >= static_cast<int64_t>(b.left() / 5))
                return fail(CHECK_BROKEN);
            for (int32_t c = start;; ++c) {
                if (!glyph(b, flag == 1)) return false;
                if (c == end) break;
            }
        }
        return b.left() == 0 || fail(CHECK_BROKEN);
    }

    // A MIDI tune: its beat divisions and 32 tracks, each a length and that many bytes. The
    // library keeps a negative length as it is; the tracks' events are read only by its MIDI
    // player, which the game never starts.
    bool midi(Bytes b) {
        int divisions;
        if (!b.be16(divisions) || divisions == 0 || divisions >= 0x8000) return fail(CHECK_BROKEN);
        for (int t = 0; t < 32; ++t) {
            int32_t length;
            if (!b.be32(length) || length < 0 || !b.skip(static_cast<size_t>(length))) return fail(CHECK_BROKEN);
        }
        return b.left() == 0 || fail(CHECK_BROKEN);
    }

    bool object(int32_t type, Bytes content, int depth) {
        if (type == id("FILE")) {
            if (depth + 1 > max_archive_depth) return fail(CHECK_BROKEN);
            return archive(content, depth + 1, false);
        }
        // Compiled sprites are stored as pictures; this library keeps them as run-length sprites.
        if (type == id("BMP ") || type == id("CMP ") || type == id("XCMP")) return picture(content);
        if (type == id("RLE ")) return rle_sprite(content);
        if (type == id("PAL ")) return content.size == 1024 || fail(CHECK_BROKEN);
        if (type == id("SAMP")) return sample(content);
        if (type == id("FONT")) return font(content);
        if (type == id("MIDI")) return midi(content);
        if (type == -1) return fail(CHECK_BROKEN);  // the end marker of the loaded list
        return true;  // any other type, animations and patches too, is kept as plain bytes of its size
    }
};

// The library's run-length decoding, followed step by step: every run, literal run and jump
// must stay inside the picture and every byte it reads inside the file.
bool rle_inside(Bytes b, int w, int h, bool four_bit) {
    long line = h - 1;
    long pos = 0;
    for (;;) {
        int count, val;
        if (!b.u8(count) || !b.u8(val)) return false;
        if (count > 0) {
            if (pos + count > w) return false;
            pos += count;
            continue;
        }
        if (val == 0) {  // end of line
            pos = 0;
            if (--line < 0) return true;
        } else if (val == 1) {  // end of picture
            return true;
        } else if (val == 2) {  // jump right and up
            int dx, dy;
            if (!b.u8(dx) || !b.u8(dy)) return false;
            if (pos + dx > w || line - dy < 0) return false;
            pos += dx;
            line -= dy;
        } else {  // val pixels as they are, padded to a 16-bit boundary
            if (pos + val > w) return false;
            const int bytes = four_bit ? (val + 3) / 4 * 2 : val + (val & 1);
            if (!b.skip(static_cast<size_t>(bytes))) return false;
            pos += val;
        }
    }
}

int check_file(const char* filename, int (*check)(const unsigned char*, size_t)) {
    std::string bytes;
    const int read = read_whole_file(filename, max_picture_file_bytes, bytes);
    if (read != LOAD_OK) return read;
    return check(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

}  // namespace

int check_archive(const unsigned char* data, size_t size) {
    if (size > static_cast<size_t>(max_picture_file_bytes)) return LOAD_TOO_LARGE;
    Bytes file{data, size};
    int32_t magic;
    if (!file.be32(magic)) return CHECK_BROKEN;
    ArchiveWalk walk;
    std::vector<unsigned char> unpacked;
    Bytes body = file;
    if (magic == id("slh!")) {
        if (!walk.unpack(data + 4, size - 4, -1, unpacked)) return walk.result;
        body = Bytes{unpacked.data(), unpacked.size()};
    } else if (magic != id("slh.")) {
        return CHECK_BROKEN;
    }
    int32_t archive_magic;
    if (!body.be32(archive_magic) || archive_magic != id("ALL.")) return CHECK_BROKEN;
    walk.archive(body, 0, true);
    return walk.result;
}

int check_bitmap(const unsigned char* data, size_t size) {
    if (size > static_cast<size_t>(max_picture_file_bytes)) return LOAD_TOO_LARGE;
    if (size < 26 || data[0] != 'B' || data[1] != 'M') return CHECK_BROKEN;
    const uint32_t pixels_at = le32(data + 10);
    const uint32_t header = le32(data + 14);
    long w, h;
    unsigned planes, bits, compression = 0;
    size_t colour_bytes;
    if (header == 40) {  // Windows
        if (size < 54) return CHECK_BROKEN;
        w = static_cast<int32_t>(le32(data + 18));
        h = static_cast<int32_t>(le32(data + 22));
        planes = le16(data + 26);
        bits = le16(data + 28);
        compression = le32(data + 30);
        colour_bytes = 4;
    } else if (header == 12) {  // OS/2
        w = le16(data + 18);
        h = le16(data + 20);
        planes = le16(data + 22);
        bits = le16(data + 24);
        colour_bytes = 3;
    } else {
        return CHECK_BROKEN;  // the library reads no other header
    }
    if (planes != 1) return CHECK_BROKEN;
    const bool known = (compression == 0 && (bits == 1 || bits == 4 || bits == 8 || bits == 24 ||
                                              (header == 40 && (bits == 16 || bits == 32)))) ||
                       (compression == 1 && bits == 8) || (compression == 2 && bits == 4) ||
                       (compression == 3 && (bits == 16 || bits == 32));
    if (!known) return CHECK_BROKEN;
    // The run-length decoding starts on the last line, whichever the height: an empty picture
    // would be written before its first line.
    if (w < 1 || h < 1 || w > max_picture_side || h > max_picture_side || w * h > max_picture_pixels)
        return CHECK_BROKEN;

    // The library reads the colour table (or the bit-fields masks) from the end of the header up
    // to where the pixels start, into a table of 256 colours.
    const size_t table_at = 14 + header;
    if (pixels_at < table_at || pixels_at > size) return CHECK_BROKEN;
    const size_t table = pixels_at - table_at;
    if (compression == 3) {
        // The library knows the masks of 5-6-5, 5-5-5 and 8-8-8 pixels only.
        if (table != 12) return CHECK_BROKEN;
        const uint32_t r = le32(data + table_at);
        const uint32_t g = le32(data + table_at + 4);
        const uint32_t b = le32(data + table_at + 8);
        const bool masks = bits == 16 ? (r == 0xF800 && g == 0x07E0 && b == 0x001F) ||
                                            (r == 0x7C00 && g == 0x03E0 && b == 0x001F)
                                      : r == 0xFF0000 && g == 0xFF00 && b == 0xFF;
        if (!masks) return CHECK_BROKEN;
    } else if (table % colour_bytes != 0 ||
               table / colour_bytes > static_cast<size_t>(max_palette_colours)) {
        return CHECK_BROKEN;
    }

    Bytes pixels{data + pixels_at, size - pixels_at};
    if (compression == 1 || compression == 2) {
        const bool inside = rle_inside(pixels, static_cast<int>(w), static_cast<int>(h), compression == 2);
        return inside ? CHECK_OK : CHECK_BROKEN;
    }
    const long stride = (w * bits + 31) / 32 * 4;
    return static_cast<unsigned long>(stride * h) <= pixels.size ? CHECK_OK : CHECK_BROKEN;
}

int check_archive_file(const char* filename) { return check_file(filename, check_archive); }

int check_bitmap_file(const char* filename) { return check_file(filename, check_bitmap); }

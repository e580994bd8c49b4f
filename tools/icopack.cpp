// SPDX-License-Identifier: MIT
// Packs square PNG pictures into one Windows icon file (.ico), each kept as PNG, which every
// Windows since Vista (and Wine) reads.
// Usage: wingless-icopack OUT.ico A.png [B.png ...]
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>((v >> 8) & 0xff);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The width and height from a PNG's header chunk; false when it is no PNG.
bool png_size(const std::string& png, std::uint32_t& w, std::uint32_t& h) {
    static const char sig[] = "\x89PNG\r\n\x1a\n";
    if (png.size() < 24 || png.compare(0, 8, sig, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return false;
    auto be32 = [&](size_t at) {
        std::uint32_t v = 0;
        for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(png[at + i]);
        return v;
    };
    w = be32(16);
    h = be32(20);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: wingless-icopack OUT.ico A.png [B.png ...]\n");
        return 2;
    }
    std::vector<std::string> pngs;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::string data;
        if (in) data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::uint32_t w = 0, h = 0;
        if (!png_size(data, w, h) || w != h || w == 0 || w > 256) {
            std::fprintf(stderr, "wingless-icopack: %s: not a square PNG of 1 to 256 pixels\n", argv[i]);
            return 1;
        }
        pngs.push_back(std::move(data));
    }
    std::string out;
    put16(out, 0);  // reserved
    put16(out, 1);  // an icon
    put16(out, static_cast<unsigned>(pngs.size()));
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pngs.size());
    for (const std::string& png : pngs) {
        std::uint32_t w = 0, h = 0;
        png_size(png, w, h);
        out += static_cast<char>(w == 256 ? 0 : w);  // 0 stands for 256
        out += static_cast<char>(h == 256 ? 0 : h);
        out += '\0';  // no palette
        out += '\0';
        put16(out, 1);   // planes
        put16(out, 32);  // bits per pixel
        put32(out, static_cast<std::uint32_t>(png.size()));
        put32(out, offset);
        offset += static_cast<std::uint32_t>(png.size());
    }
    for (const std::string& png : pngs) out += png;
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    if (!file.flush()) {
        std::fprintf(stderr, "wingless-icopack: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

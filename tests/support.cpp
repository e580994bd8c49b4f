// SPDX-License-Identifier: MIT
#include "support.h"

#include <allegro.h>
#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Gives the tests an Allegro library without a display, a platform that records calls, scratch
// folders, and small readers for text, PNG and JSON lines. start_in joins the first parts: it sets
// up the library once per process, connects the Recorder, enters the folder and starts the
// content. The callbacks find their Recorder through the platform's ctx pointer, so it must live
// as long as the game may call them. record_platform resets the platform, so record_sounds has to
// come after it.
void headless_library() {
    static bool ready = false;
    if (ready) return;
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    ready = true;
}

namespace {

void rec_message(void* ctx, const char* text) { static_cast<Recorder*>(ctx)->messages.push_back(text); }

int rec_set_mode(void* ctx, int mode) {
    Recorder* r = static_cast<Recorder*>(ctx);
    r->modes.push_back(mode);
    // n is the zero-based number of this call, which is recorded even when it fails. With
    // fail_modes_from = 1 the first call succeeds and later ones fail; a negative value lets them
    // all succeed.
    const int n = static_cast<int>(r->modes.size()) - 1;
    return (r->fail_modes_from >= 0 && n >= r->fail_modes_from) ? -1 : 0;
}

void rec_show_frame(void* ctx, BITMAP*) { static_cast<Recorder*>(ctx)->frames++; }

void rec_sound(void* ctx, int sound) { static_cast<Recorder*>(ctx)->sounds.push_back(sound); }

void rec_cut(void* ctx, int sound) { static_cast<Recorder*>(ctx)->cuts.push_back(sound); }

void rec_music(void* ctx, int tune, int playing) {
    std::vector<int>& m = static_cast<Recorder*>(ctx)->music;
    // Tune and state are packed into one number, so tune 3 gives 7 when playing is 1 and 6 when it
    // is 0. Repeats of the last entry are dropped, which leaves a list of changes rather than
    // calls.
    const int now = tune * 2 + playing;
    if (m.empty() || m.back() != now) m.push_back(now);
}

}  // namespace

void record_platform(GameState& g, Recorder& r) {
    g.platform = Platform{};
    g.platform.ctx = &r;
    g.platform.message = rec_message;
    g.platform.set_mode = rec_set_mode;
    g.platform.show_frame = rec_show_frame;
}

// ctx is shared with the callbacks set by record_platform, so a different Recorder here would
// receive their calls too.
void record_sounds(GameState& g, Recorder& r) {
    g.platform.ctx = &r;
    g.platform.play_sound = rec_sound;
    g.platform.cut_sound = rec_cut;
    g.platform.music = rec_music;
}

std::string content_dir() { return WINGLESS_CONTENT_DIR; }

namespace {

// Test processes run side by side: each keeps its scratch files apart and takes them away.
fs::path process_scratch() {
    // The static runs this block on the first call only, so folders made later in the process
    // aren't wiped.
    static const fs::path dir = [] {
        const fs::path d = fs::path(WINGLESS_BINARY_DIR) / "test-scratch" / std::to_string(getpid());
        fs::remove_all(d);
        fs::create_directories(d);
        // The handler builds the path again because it can't capture anything, and because dir is
        // destroyed before it runs. The error_code form keeps a failed removal from throwing
        // during exit.
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(fs::path(WINGLESS_BINARY_DIR) / "test-scratch" / std::to_string(getpid()), ec);
        });
        return d;
    }();
    return dir;
}

}  // namespace

// Asking for the same name again in one process empties the folder handed out before.
std::string scratch_dir(const std::string& name) {
    const fs::path dir = process_scratch() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::string copy_content(const std::string& name) {
    const fs::path dir = scratch_dir(name);
    for (const auto& e : fs::directory_iterator(content_dir()))
        if (e.is_regular_file()) fs::copy_file(e.path(), dir / e.path().filename());
    return dir.string();
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The old directory is saved before the change. The working directory belongs to the whole
// process, so these objects must be undone in reverse order, as nested scopes do.
ScopedDir::ScopedDir(const std::string& dir) : previous(fs::current_path().string()) {
    fs::current_path(dir);
}

ScopedDir::~ScopedDir() { fs::current_path(previous); }

int start_in(GameState& g, Recorder& r, const std::string& dir) {
    headless_library();
    record_platform(g, r);
    ScopedDir in(dir);
    return start_content(g);
}

void release_input(GameState& g) { hold_input(g.platform.held, TickInput{}); }

void free_game(GameState& g) {
    clean_up(g);
    release_sprite_set(g.sprites);
}

std::vector<int> Image::at(int x, int y) const {
    // Three bytes per pixel, row by row: with w = 640, the point (2, 1) starts at 3 * 642 = 1926.
    // x and y must be inside the image.
    const size_t i = 3 * (static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x));
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

bool read_png(const std::string& path, Image& img) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return false;
    // The format must be set before PNG_IMAGE_SIZE is used, since the buffer size depends on it.
    image.format = PNG_FORMAT_RGB;
    img.w = static_cast<int>(image.width);
    img.h = static_cast<int>(image.height);
    img.rgb.assign(PNG_IMAGE_SIZE(image), 0);
    const bool ok = png_image_finish_read(&image, nullptr, img.rgb.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

// A file that can't be opened gives an empty string, the same as an empty file.
std::string read_text(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Values stay as raw text, with strings still in their quotes: {"a":1,"b":[2,3]} gives a as 1 and
// b as [2,3]. No spaces are expected around the colons and commas between fields.
std::map<std::string, std::string> json_fields(const std::string& line) {
    std::map<std::string, std::string> f;
    size_t i = line.find('{');
    if (i == std::string::npos) return f;
    ++i;
    while (i < line.size() && line[i] == '"') {
        const size_t key_end = line.find('"', i + 1);
        if (key_end == std::string::npos) break;
        const std::string name = line.substr(i + 1, key_end - i - 1);
        i = key_end + 2;  // past the quote and the colon
        const size_t start = i;
        int depth = 0;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                // Steps over the escaped character, so that \" doesn't end the string.
                if (c == '\\') ++i;
                else if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if ((c == ',' || c == '}') && depth == 0) {
                break;
            }
        }
        f[name] = line.substr(start, i - start);
        // Moves past the comma to the next key, or past the closing brace, which ends the loop.
        ++i;
    }
    return f;
}

// SPDX-License-Identifier: MIT
#include "headless/script.h"

#include <fstream>
#include <sstream>

#include <allegro.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "main/game.h"

namespace {

// Reads an optionally signed decimal integer at text[pos]; false if there is none or it is too big.
bool read_int(const std::string& text, size_t& pos, int& value) {
    bool negative = false;
    if (pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    const size_t start = pos;
    long long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos] - '0');
        if (v > 1LL << 31) return false;
        ++pos;
    }
    if (pos == start) return false;
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool fail(std::string& error, int line, const std::string& what) {
    error = "script line " + std::to_string(line) + ": " + what;
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool parse_script(const std::string& text, Script& out, std::string& error) {
    out.steps.clear();
    int mouse_x = 0, mouse_y = 0;  // the pointer stays where the last line put it
    size_t begin = 0;
    int line_no = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        begin = end + 1;
        ++line_no;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);

        size_t pos = 0;
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos == line.size()) continue;

        ScriptStep step;
        step.line = line_no;
        size_t digits = pos;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        if (digits > pos && digits < line.size() && line[digits] == '*') {
            long long n = 0;
            for (size_t k = pos; k < digits; ++k) {
                n = n * 10 + (line[k] - '0');
                if (n > 1000000000LL) return fail(error, line_no, "repeat count too large");
            }
            if (n < 1) return fail(error, line_no, "repeat count must be at least 1");
            step.repeat = n;
            pos = digits + 1;
        }

        TickInput& in = step.input;
        bool any = false;
        for (; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (is_blank(c)) continue;
            any = true;
            switch (c) {
                case 'L': in.left = true; break;
                case 'R': in.right = true; break;
                case 'U': in.up = true; break;
                case 'D': in.down = true; break;
                case 'X': in.x = true; break;
                case 'P': in.p = true; break;
                case 'E': in.enter = true; break;
                case 'S': in.esc = true; break;
                case 'Q': in.q = true; break;
                case 'B': in.button = true; break;
                case '-': break;
                case '@': {
                    size_t p = pos + 1;
                    if (!read_int(line, p, mouse_x) || p >= line.size() || line[p] != ',' ||
                        !(++p, read_int(line, p, mouse_y)))
                        return fail(error, line_no, "pointer must be @X,Y with integers");
                    pos = p - 1;
                    break;
                }
                default:
                    return fail(error, line_no, std::string("unknown token '") + c + "'");
            }
        }
        if (!any) return fail(error, line_no, "no input after the repeat count");
        in.mouse_x = mouse_x;
        in.mouse_y = mouse_y;
        out.steps.push_back(step);
    }
    return true;
}

long long script_ticks(const Script& s) {
    long long n = 0;
    for (const ScriptStep& step : s.steps) n += step.repeat;
    return n;
}

void apply_input(const TickInput& in) {
    for (int k = 0; k < KEY_MAX; ++k) key[k] = 0;
    key[KEY_LEFT] = in.left;
    key[KEY_RIGHT] = in.right;
    key[KEY_UP] = in.up;
    key[KEY_DOWN] = in.down;
    key[KEY_X] = in.x;
    key[KEY_P] = in.p;
    key[KEY_ENTER] = in.enter;
    key[KEY_ESC] = in.esc;
    key[KEY_Q] = in.q;
    mouse_b = in.button ? 1 : 0;
    mouse_x = in.mouse_x;
    mouse_y = in.mouse_y;
}

long long ticks_left(const Headless& h) {
    if (h.script == nullptr) return 0;
    long long n = -h.used;
    for (size_t k = h.step; k < h.script->steps.size(); ++k) n += h.script->steps[k].repeat;
    return n;
}

std::string json_string(const std::string& text) {
    std::string s = "\"";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", c);
                    s += buf;
                } else {
                    s += ch;
                }
        }
    }
    return s + "\"";
}

namespace {

void print_line(const Headless& h, const std::string& line) {
    std::fputs(line.c_str(), h.out);
    std::fputc('\n', h.out);
    std::fflush(h.out);
}

void headless_message(void* ctx, const char* text) {
    const Headless& h = *static_cast<Headless*>(ctx);
    print_line(h, "{\"t\":" + std::to_string(h.tick) + ",\"message\":" + json_string(text) + "}");
}

// No window to switch: the switch always works.
int headless_set_mode(void*, int) { return 0; }

void headless_before_tick(void* ctx) {
    Headless& h = *static_cast<Headless*>(ctx);
    ++h.tick;
    if (h.script == nullptr || h.step >= h.script->steps.size()) {
        apply_input(TickInput{});
        return;
    }
    const ScriptStep& s = h.script->steps[h.step];
    apply_input(s.input);
    if (++h.used >= s.repeat) {
        ++h.step;
        h.used = 0;
    }
}

void headless_after_tick(void* ctx) {
    const Headless& h = *static_cast<Headless*>(ctx);
    if (h.print_states && h.game != nullptr) print_line(h, state_line(*h.game, h.tick));
}

}  // namespace

int headless_start(GameState& g, Headless& h) {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    set_color_depth(32);
    g.platform = Platform{};
    g.platform.ctx = &h;
    g.platform.message = headless_message;
    g.platform.set_mode = headless_set_mode;
    g.platform.before_tick = headless_before_tick;
    g.platform.after_tick = headless_after_tick;
    g.platform.draw_frames = 0;
    h.game = &g;
    apply_input(TickInput{});
    return start_content(g);
}

std::string start_line(const GameState& g) {
    const SpriteSet& s = g.sprites;
    return "{\"t\":0,\"event\":\"start\",\"fly_w\":" + std::to_string(g.ps.player.w) +
           ",\"fly_h\":" + std::to_string(g.ps.player.h) + ",\"play_w\":" + std::to_string(s.btn_play1->w) +
           ",\"play_h\":" + std::to_string(s.btn_play1->h) + ",\"help_w\":" + std::to_string(s.btn_help1->w) +
           ",\"help_h\":" + std::to_string(s.btn_help1->h) + "}";
}

std::string state_line(const GameState& g, int t) {
    const PlayerState& p = g.ps;
    const LevelProgress& lp = g.progress;
    const PauseMenu& m = g.pause;
    const int level = lp.current_level;
    std::string s = "{";
    bool first = true;
    auto field = [&](const char* name, const std::string& value) {
        if (!first) s += ',';
        first = false;
        s += '"';
        s += name;
        s += "\":";
        s += value;
    };
    auto num = [&](const char* name, long long v) { field(name, std::to_string(v)); };
    num("t", t);
    num("screen", g.screen_state);
    num("level", level);
    num("x", p.player.x);
    num("y", p.player.y);
    num("vel", p.velocity);
    num("state", p.player_state);
    num("air", p.airborne);
    num("face", p.facing);
    num("fo", p.facing_offset);
    num("frame", p.frame);
    num("wc", p.walk_counter);
    num("do", p.draw_offset);
    num("grab", p.can_grab);
    num("spin", p.spin_angle);
    num("key", lp.key_taken[level]);
    num("keyidx", lp.key_index[level]);
    num("sign", g.sign.sign_open);
    field("text", json_string(g.sign.sign_text));
    num("latch", g.sign.sign_latch);
    num("paused", m.paused);
    num("page", m.pause_page);
    num("cursor", m.pause_cursor);
    num("repeat", m.pause_repeat);
    num("fullscreen", m.fullscreen);
    num("play_hover", g.title.play_hover);
    num("help_hover", g.title.help_hover);
    num("quit", g.quit_flag);
    num("cl", p.can_move_left);
    num("cr", p.can_move_right);
    num("head", p.head_free);

    const std::vector<object>& list = current_objects(g);
    std::string taken = "[", robots = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        if (o.type == OBJ_KEY && o.sprite == g.sprites.taken_marker) {
            if (taken.size() > 1) taken += ',';
            taken += std::to_string(i);
        }
        if (o.type == OBJ_ROBOT && i < g.robots.entry.size()) {
            const RobotEntry& e = g.robots.entry[i];
            if (robots.size() > 1) robots += ',';
            robots += "[" + std::to_string(i) + "," + std::to_string(o.x) + "," + std::to_string(o.y) + "," +
                      std::to_string(e.direction) + "," + std::to_string(e.fall_speed) + "," +
                      std::to_string(e.airborne) + "," + std::to_string(e.anim_counter) + "," +
                      std::to_string(e.frame) + "]";
        }
    }
    field("taken", taken + "]");
    field("robots", robots + "]");
    return s + "}";
}

bool read_script_file(const std::string& path, std::string& text) {
    if (path == "-") {
        text.clear();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

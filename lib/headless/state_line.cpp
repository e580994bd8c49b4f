// SPDX-License-Identifier: MIT
#include "headless/state_line.h"

#include <allegro.h>

#include <cstdio>
#include <vector>

#include "main/game.h"

// Builds the JSON that a headless run prints, one object to a line, from a game state it only
// reads. state_line and sound_list put the pieces together by hand, and their text values pass
// through json_string, which quotes them and escapes quotes, backslashes and control characters. A
// line end inside a text therefore never splits an output line. Bytes from 0x80 up are copied
// unchanged, so UTF-8 stays UTF-8.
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

// Follows the button sprites' pointers, so the content must be loaded before this is called.
std::string start_line(const GameState& g) {
    const SpriteSet& s = g.sprites;
    return "{\"t\":0,\"event\":\"start\",\"fly_w\":" + std::to_string(g.ps.player.w) +
           ",\"fly_h\":" + std::to_string(g.ps.player.h) + ",\"play_w\":" + std::to_string(s.btn_play1->w) +
           ",\"play_h\":" + std::to_string(s.btn_play1->h) + ",\"help_w\":" + std::to_string(s.btn_help1->w) +
           ",\"help_h\":" + std::to_string(s.btn_help1->h) + "}";
}

std::string state_line(const GameState& g, int t, const std::vector<int>& sounds, const std::vector<int>& cuts) {
    const PlayerState& p = g.ps;
    const LevelProgress& lp = g.progress;
    const PauseMenu& m = g.pause;
    const int level = lp.current_level;
    std::string s = "{";
    bool first = true;
    // The value goes in as it stands, so it must already be finished JSON: a number, a closed list
    // or the result of json_string.
    auto field = [&](const char* name, const std::string& value) {
        if (!first) s += ',';
        first = false;
        s += '"';
        s += name;
        s += "\":";
        s += value;
    };
    // Flags go through here as well and print as 0 or 1, not as false or true.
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
    num("muted", g.sound.muted);

    const std::vector<object>& list = current_objects(g);
    std::string taken = "[", robots = "[";
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        // A taken key keeps its type and its place in the list; only its sprite tells. With keys 0
        // and 3 taken the field reads [0,3].
        if (o.type == OBJ_KEY && o.sprite == g.sprites.taken_marker) {
            if (taken.size() > 1) taken += ',';
            taken += std::to_string(i);
        }
        // Robot entries are matched to objects by the same index, so an object beyond the end of
        // the entries is left out rather than read out of bounds.
        if (o.type == OBJ_ROBOT && i < g.robots.entry.size()) {
            const RobotEntry& e = g.robots.entry[i];
            if (robots.size() > 1) robots += ',';
            // The values carry no names: index, x, y, direction, fall speed, airborne, animation
            // counter, frame. Readers depend on this order.
            robots += "[" + std::to_string(i) + "," + std::to_string(o.x) + "," + std::to_string(o.y) + "," +
                      std::to_string(e.direction) + "," + std::to_string(e.fall_speed) + "," +
                      std::to_string(e.airborne) + "," + std::to_string(e.anim_counter) + "," +
                      std::to_string(e.frame) + "]";
        }
    }
    field("taken", taken + "]");
    field("robots", robots + "]");
    field("sounds", sound_list(sounds));
    field("cut", sound_list(cuts));
    const int tune = music_for(g);
    // The range is checked before the name is looked up; a tune outside it prints as "none".
    field("music", json_string(tune >= 0 && tune < MUSIC_COUNT ? music_names[tune] : "none"));
    num("music_on", music_playing(g) ? 1 : 0);
    num("speaker", g.sound.sign_ticks);
    return s + "}";
}

std::string sound_list(const std::vector<int>& sounds) {
    std::string s = "[";
    for (const int k : sounds) {
        if (s.size() > 1) s += ',';
        // SOUND_ALL is tested before the range, so it prints as "all" whatever its value; other
        // numbers without a name print as "?".
        s += json_string(k == SOUND_ALL ? "all" : k >= 0 && k < SOUND_COUNT ? sound_names[k] : "?");
    }
    return s + "]";
}

// SPDX-License-Identifier: MIT
#include "draw/draw.h"

#include <allegro.h>

#include "main/game.h"

void fill_player_frames(GameState& g) {
    const SpriteSet& s = g.sprites;
    PlayerFrames& f = g.player_frames;
    for (int k = 0; k < 6; ++k) {
        f.slot[k] = s.fly_walkr[k];
        f.slot[10 + k] = s.fly_walkl[k];
    }
    f.slot[16] = s.fly_die;
    f.slot[32] = s.fly_grabr;
    f.slot[42] = s.fly_grabl;
}

namespace {

// Whether any of a w by h picture at (x, y) falls on the buffer. The library's clipping adds the
// size to the corner in int, so a picture far away (a broken level, a robot fallen for hours)
// is left out here instead.
bool on_buffer(const BITMAP* dst, long long x, long long y, long long w, long long h) {
    return x < dst->w && y < dst->h && x + w > 0 && y + h > 0;
}

}  // namespace

void draw_picture(const SpriteSet& s, BITMAP* dst, BITMAP* sprite, int x, int y) {
    if (sprite == nullptr || !on_buffer(dst, x, y, sprite->w, sprite->h)) return;
    for (const BITMAP* o : s.opaque) {
        if (o == sprite) {
            blit(sprite, dst, 0, 0, x, y, sprite->w, sprite->h);
            return;
        }
    }
    draw_sprite(dst, sprite, x, y);
}

namespace {

// The library's turned drawing about the picture's centre, with its top-left corner where the
// unturned one would be. Its inline helper shifts a negative corner left, which C++ leaves
// undefined; the same 16.16 fixed-point values are worked out here by multiplication.
void draw_turned(BITMAP* dst, BITMAP* sprite, int x, int y, int angle256) {
    const fixed cx = static_cast<fixed>(x * 65536LL + sprite->w * 65536LL / 2);
    const fixed cy = static_cast<fixed>(y * 65536LL + sprite->h * 65536LL / 2);
    dst->vtable->pivot_scaled_sprite_flip(dst, sprite, cx, cy, sprite->w * 32768, sprite->h * 32768,
                                          itofix(angle256), itofix(1), FALSE);
}

void draw_fly(const GameState& g) {
    const PlayerState& p = g.ps;
    const SpriteSet& s = g.sprites;
    BITMAP* b = g.back_buffer;
    const int x = p.player.x;
    const int y = p.player.y;
    const bool arrow = key_held(g, KEY_LEFT) || key_held(g, KEY_RIGHT);
    if (!arrow && p.airborne == 0 && p.player_state == PLAYER_NORMAL) {
        draw_picture(s, b, s.fly_stand, x, y);
    } else if (p.airborne != 0 && p.player_state == PLAYER_NORMAL) {
        if (p.facing == -1) draw_picture(s, b, s.fly_jumpl, sat_add(x, 4), y);
        else draw_picture(s, b, s.fly_jumpr, x, y);
    } else if (p.player_state == PLAYER_DYING) {
        BITMAP* die = g.player_frames.slot[16];
        if (die != nullptr) {
            // Turned, the picture reaches at most its diagonal from its centre.
            const int r = die->w + die->h;
            if (on_buffer(b, static_cast<long long>(x) - r, static_cast<long long>(y) - r, 3LL * r, 3LL * r))
                draw_turned(b, die, x, y, p.spin_angle % 256);
        }
    } else {
        const int slot = p.frame + p.facing_offset;
        if (slot >= 0 && slot < player_frame_slots)
            draw_picture(s, b, g.player_frames.slot[slot], sat_add(x, p.draw_offset), y);
    }
}

}  // namespace

void draw_play_frame(const GameState& g) {
    BITMAP* b = g.back_buffer;
    const SpriteSet& s = g.sprites;
    draw_picture(s, b, s.bac_bluesky, 0, 0);
    draw_fly(g);

    const std::vector<object>& list = current_objects(g);
    const int count = g.level_set.object_count[g.progress.current_level];
    for (int i = 0; i < count; ++i) {
        const object& o = list[static_cast<size_t>(i)];
        if (o.sprite == s.taken_marker && o.sprite != nullptr) continue;
        if (o.type == OBJ_ROBOT) {
            if (static_cast<size_t>(i) >= g.robots.entry.size()) continue;
            const RobotEntry& e = g.robots.entry[static_cast<size_t>(i)];
            if (e.frame >= 0 && e.frame < robot_frame_slots)
                draw_picture(s, b, e.frames[e.frame], sat_add(o.x, -15LL * e.direction), o.y);
            continue;
        }
        draw_picture(s, b, o.sprite, o.x, o.y);
    }

    if (g.pause.paused == 1) draw_pause_overlay(g);
    if (g.sign.sign_open == 1) {
        draw_picture(s, b, s.textbox_image, 0, 0);
        textout_ex(b, font, g.sign.sign_text.c_str(), 25, 40, makecol(255, 255, 255), -1);
    }
}

void draw_sound_sign(const GameState& g) {
    if (g.sound.sign_ticks <= 0) return;
    BITMAP* b = g.back_buffer;
    const int white = makecol(255, 255, 255);
    const int x = g.screen_width - 42, y = 6;  // a 36x28 plate
    rectfill(b, x, y, x + 35, y + 27, makecol(48, 48, 56));
    rect(b, x, y, x + 35, y + 27, white);
    rectfill(b, x + 6, y + 10, x + 11, y + 17, white);  // the speaker's box
    const int cone[] = {x + 11, y + 10, x + 18, y + 4, x + 18, y + 23, x + 11, y + 17};
    polygon(b, 4, cone, white);
    if (g.sound.muted == 0) {
        // Two waves leaving the cone, a quarter turn wide: from -45 degrees, given as 224 of the
        // library's 256 to a turn (it would shift a negative angle left).
        for (int r = 5; r <= 9; r += 4) {
            arc(b, x + 19, y + 13, itofix(224), itofix(32), r, white);
            arc(b, x + 19, y + 14, itofix(224), itofix(32), r, white);
        }
        return;
    }
    const int red = makecol(230, 40, 40);
    for (int d = -1; d <= 1; ++d) {  // a cross three pixels thick
        line(b, x + 21 + d, y + 8, x + 31 + d, y + 19, red);
        line(b, x + 31 + d, y + 8, x + 21 + d, y + 19, red);
    }
}

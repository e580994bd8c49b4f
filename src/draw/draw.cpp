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

// Draws a picture if there is one: objects of unknown types have none.
void draw_masked(BITMAP* dst, BITMAP* sprite, int x, int y) {
    if (sprite != nullptr) draw_sprite(dst, sprite, x, y);
}

void draw_fly(const GameState& g) {
    const PlayerState& p = g.ps;
    const SpriteSet& s = g.sprites;
    BITMAP* b = g.back_buffer;
    const int x = p.player.x;
    const int y = p.player.y;
    const bool arrow = key[KEY_LEFT] || key[KEY_RIGHT];
    if (!arrow && p.airborne == 0 && p.player_state == PLAYER_NORMAL) {
        draw_masked(b, s.fly_stand, x, y);
    } else if (p.airborne != 0 && p.player_state == PLAYER_NORMAL) {
        if (p.facing == -1) draw_masked(b, s.fly_jumpl, sat_add(x, 4), y);
        else draw_masked(b, s.fly_jumpr, x, y);
    } else if (p.player_state == PLAYER_DYING) {
        BITMAP* die = g.player_frames.slot[16];
        // Turning about the picture's centre keeps its top-left corner where the unturned one is.
        if (die != nullptr) rotate_sprite(b, die, x, y, itofix(p.spin_angle % 256));
    } else {
        const int slot = p.frame + p.facing_offset;
        if (slot >= 0 && slot < player_frame_slots)
            draw_masked(b, g.player_frames.slot[slot], sat_add(x, p.draw_offset), y);
    }
}

}  // namespace

void draw_play_frame(const GameState& g) {
    BITMAP* b = g.back_buffer;
    const SpriteSet& s = g.sprites;
    if (s.bac_bluesky_opaque) blit(s.bac_bluesky, b, 0, 0, 0, 0, s.bac_bluesky->w, s.bac_bluesky->h);
    else draw_masked(b, s.bac_bluesky, 0, 0);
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
                draw_masked(b, e.frames[e.frame], sat_add(o.x, -15LL * e.direction), o.y);
            continue;
        }
        draw_masked(b, o.sprite, o.x, o.y);
    }

    if (g.pause.paused == 1) draw_pause_overlay(g);
    if (g.sign.sign_open == 1) {
        draw_masked(b, s.textbox_image, 0, 0);
        textout_ex(b, font, g.sign.sign_text.c_str(), 25, 40, makecol(255, 255, 255), -1);
    }
}

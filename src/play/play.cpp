// SPDX-License-Identifier: MIT
#include "play/play.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "main/game.h"

// Advances the game by one tick, with all state in GameState. A tick moves the fly vertically,
// raises its contact flags, and lets object_pass clear them while it pushes the fly out of solids
// or acts on what it touches. landing and player_keys then read those flags, so they must come
// after the pass. Death is handled last, and also while paused. A pass may change the level or end
// the game midway, which is why end_status is tested after it. A sign's `text` indexes this table,
// so reordering it changes what existing levels say.
const char* const sign_texts[sign_text_count] = {
    "This is a sign, signs will help you during your adventure.",
    "Move with the LEFT and RIGHT keys. Jump with the UP arrow.",
    "Wall jumping allows you to reach higher places.",
    "Even though you are a fly, your wings do not work, so dont fall!",
    "To goto the next stage, you must pick up the key to open the door.",
    "Robots are dangerous, they hate flies. Dont let them get you!",
    "I think you understand everything now, so good luck!",
    "Remember: Wall jumping makes you go higher than regular jumping.",
};

// Adds in 64 bits and holds the result at the int range's ends, so a far-off box stops there and
// does not wrap to the other side. `b` is wide so that callers can negate any int before passing
// it.
int sat_add(int a, long long b) {
    const long long v = static_cast<long long>(a) + b;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

// Gives the side of b that a has entered least, and by how much; `depth` is not written on
// HIT_NONE. A fly 24 square at 100,80 and ground 64x32 at 90,100 give top 4, bottom 52, left 35
// and right 54, so HIT_TOP with depth 4. Moved up to y 76 the fly still touches, and the next test
// gives HIT_TOP with depth 0, which keeps it standing.
int box_check(const object& a, const object& b, int& depth) {
    // Wide arithmetic: boxes from a level file may lie anywhere in the 32-bit range.
    const long long ax = a.x, ay = a.y, aw = a.w, ah = a.h;
    const long long bx = b.x, by = b.y, bw = b.w, bh = b.h;
    if (!(ay + ah >= by)) return HIT_NONE;
    if (!(ay <= by + bh)) return HIT_NONE;
    // The left side reaches one pixel further out. A box pushed back by the depth ends at bx - 1
    // and still meets this test, so the contact lasts.
    if (!(ax + aw >= bx - 1)) return HIT_NONE;
    if (!(ax <= bx + bw)) return HIT_NONE;

    // The HIT_ values index this array, so its order must follow theirs.
    const long long candidates[4] = {
        std::llabs(ay + ah - by),
        std::llabs(ay - (by + bh)),
        std::llabs(ax + aw - (bx - 1)),
        std::llabs(ax - (bx + bw)),
    };
    int side = HIT_TOP;
    long long best = candidates[0];
    for (int s = HIT_BOTTOM; s <= HIT_RIGHT; ++s) {
        // Strictly less, so a tie keeps the earlier side: a corner entered equally from the top
        // and the left counts as the top.
        if (candidates[s] < best) {
            best = candidates[s];
            side = s;
        }
    }
    depth = static_cast<int>(std::min<long long>(best, INT_MAX));
    return side;
}

// Makes one table long enough for the longest level, so that an object's index is also its robot
// entry's index. The sprites and the object counts must be filled before, and a second call resets
// every entry.
void init_robot_table(GameState& g) {
    int longest = robot_table_min;
    for (int slot = 0; slot < level_slots; ++slot)
        longest = std::max(longest, g.level_set.object_count[slot]);
    const SpriteSet& s = g.sprites;
    RobotEntry e;
    e.frames[0] = s.robot_standr;
    // Left-facing pictures sit 10 above the right-facing ones, the offset robot_animate adds.
    e.frames[10] = s.robot_standl;
    for (int k = 0; k < 4; ++k) {
        e.frames[1 + k] = s.robot_walkr[k];
        e.frames[11 + k] = s.robot_walkl[k];
    }
    g.robots.entry.assign(static_cast<size_t>(longest), e);
}

void player_vertical_motion(GameState& g) {
    PlayerState& p = g.ps;
    // airborne is still the last tick's here: cleared by a floor or set by a jump. Velocity is
    // positive upwards while y grows downwards, hence the minus, and the limit is the lowest value
    // velocity may take.
    if (p.airborne == 1) {
        p.player.y = sat_add(p.player.y, -static_cast<long long>(p.velocity));
        p.velocity -= p.gravity;
        if (p.velocity <= fall_speed_limit) p.velocity = fall_speed_limit;
    } else {
        p.velocity = 0;
    }
}

void interact(GameState& g, int i) {
    PlayerState& p = g.ps;
    LevelProgress& lp = g.progress;
    object& o = current_objects(g)[static_cast<size_t>(i)];
    switch (o.type) {
        case OBJ_KEY:
            // The fly may touch the key for many ticks; the marker shows it is already taken, so
            // the sound is heard once.
            if (o.sprite != g.sprites.taken_marker) sound_event(g, SOUND_KEY);
            lp.key_taken[lp.current_level] = 1;
            o.sprite = g.sprites.taken_marker;
            // Remembered so that give_key_back can restore the picture after a death.
            lp.key_index[lp.current_level] = i;
            break;
        case OBJ_GOAL:
            if (lp.key_taken[lp.current_level] != 1) break;
            if (lp.current_level == g.level_set.last_level) {
                sound_event(g, SOUND_WIN);
                // 0 and 1 both end play, since the callers stop at any end_status of 0 or more.
                g.end_status = show_last_message(g, "You just beat the hardest game in the world! \nCongratulations!") < 0 ? 1 : 0;
                break;
            }
            // The start is read from the next level's first object, so an empty level cannot be
            // entered.
            if (g.level_set.levels[lp.current_level + 1].object_list.empty()) break;
            // From here current_objects gives the new level's list, while `o` still refers to the
            // old one.
            lp.current_level++;
            p.player.x = current_objects(g)[0].playerx;
            p.player.y = current_objects(g)[0].playery;
            p.player_state = PLAYER_NORMAL;
            // A fly that reached the door mid-spin must not carry the spin into its next death.
            p.spin_angle = 0;
            p.fall_ticks = 0;
            sound_event(g, SOUND_DOOR);
            break;
        case OBJ_ROBOT:
            // Only the first touch counts; otherwise each tick of contact would set the speed
            // again. With spin_angle at 0, fall_and_death replaces this 8 with its launch speed of
            // 15 in the same tick.
            if (p.player_state != PLAYER_DYING) {
                p.player_state = PLAYER_DYING;
                p.velocity = 8;
            }
            break;
        case OBJ_SIGN: {
            SignState& s = g.sign;
            // The latch lets one press of X do one thing. Without it a key held for two ticks
            // would open the sign and close it again; release_sign_latch clears it once X is up.
            if (key_held(g, KEY_X) && s.sign_open == 0 && s.sign_latch == 0) {
                // A sign naming no text of the table does nothing at all.
                if (o.text >= 0 && o.text < sign_text_count) {
                    s.sign_latch = 1;
                    s.sign_open = 1;
                    s.sign_text = sign_texts[o.text];
                    sound_event(g, SOUND_SIGN_OPEN);
                }
            } else if (key_held(g, KEY_X) && s.sign_open == 1 && s.sign_latch == 0) {
                s.sign_text.clear();
                s.sign_open = 0;
                s.sign_latch = 1;
                sound_event(g, SOUND_SIGN_CLOSE);
            }
            break;
        }
        default: break;
    }
}

void object_pass(GameState& g) {
    PlayerState& p = g.ps;
    // The level and its count are read afresh: a door can change the level mid-pass.
    for (int i = 0; i < g.level_set.object_count[g.progress.current_level]; ++i) {
        // The fly's box is tested where earlier objects have pushed it, so the order of the list
        // affects the result.
        const object& o = current_objects(g)[static_cast<size_t>(i)];
        int depth = 0;
        const int side = box_check(p.player, o, depth);
        // Worked out again for each object, because a robot met earlier in this pass may have
        // killed the fly. A dying fly is not pushed, so it falls through the ground.
        const bool alive = p.player_state == PLAYER_NORMAL || p.player_state == PLAYER_WALLGRAB;
        if (o.solid == 1 && alive) {
            switch (side) {
                case HIT_TOP:
                    p.player.y = sat_add(p.player.y, -static_cast<long long>(depth));
                    // Also reached with depth 0, which is how a fly at rest stays on the ground
                    // from tick to tick.
                    p.airborne = 0;
                    break;
                case HIT_BOTTOM:
                    p.player.y = sat_add(p.player.y, depth);
                    p.head_free = 0;
                    // The rest of the jump is dropped, so the fly starts to fall at once and does
                    // not hang under the ceiling.
                    p.velocity = -1;
                    break;
                case HIT_LEFT:
                    p.player.x = sat_add(p.player.x, -static_cast<long long>(depth));
                    p.can_move_right = 0;
                    break;
                case HIT_RIGHT:
                    p.player.x = sat_add(p.player.x, depth);
                    p.can_move_left = 0;
                    break;
                default: break;
            }
        } else if (side == HIT_LEFT || side == HIT_RIGHT) {
            interact(g, i);
            if (g.end_status >= 0) return;
        }
    }
}

void release_sign_latch(GameState& g) {
    if (g.sign.sign_latch == 1 && !key_held(g, KEY_X)) g.sign.sign_latch = 0;
}

namespace {

// Counts of 1, 3 and 5 begin a new picture, 7 to 39 hold the fourth, and 41 restarts the count. At
// other counts the last picture stays, so a turn may show only at the next of these counts.
void robot_animate(RobotEntry& e) {
    const int c = ++e.anim_counter;
    const int left = e.direction == -1 ? 10 : 0;
    if (c <= 1) e.frame = 1 + left;
    else if (c == 3) e.frame = 2 + left;
    else if (c == 5) e.frame = 3 + left;
    else if (c >= 7 && c <= 39) e.frame = 4 + left;
    else if (c >= 41) e.anim_counter = 0;
}

}  // namespace

void update_robots(GameState& g) {
    std::vector<object>& list = current_objects(g);
    const int count = g.level_set.object_count[g.progress.current_level];
    // Robots beyond the table's end have no entry and stay still.
    const int visited = std::min(count, static_cast<int>(g.robots.entry.size()));
    for (int i = 0; i < visited; ++i) {
        object& r = list[static_cast<size_t>(i)];
        if (r.type != OBJ_ROBOT) continue;
        RobotEntry& e = g.robots.entry[static_cast<size_t>(i)];
        e.airborne = 1;
        for (int k = 0; k < count; ++k) {
            const object& o = list[static_cast<size_t>(k)];
            if (o.solid != 1) continue;
            int depth = 0;
            switch (box_check(r, o, depth)) {
                case HIT_TOP:
                    // Lifted one pixel more than the depth, the robot is clear of the other tiles
                    // of a level floor for this pass and cannot be turned by their sides. On a
                    // floor at y 100, a robot 36 high goes from y 64 to 63, then sinks by 0, 0 and
                    // 1 to reach 64 again.
                    r.y = sat_add(r.y, -static_cast<long long>(depth) - 1);
                    e.airborne = 0;
                    e.fall_speed = 0;
                    break;
                case HIT_BOTTOM:
                    r.y = sat_add(r.y, depth);
                    e.fall_speed = -1;
                    break;
                case HIT_LEFT:
                    r.x = sat_add(r.x, -static_cast<long long>(depth));
                    e.direction = -1;
                    break;
                case HIT_RIGHT:
                    r.x = sat_add(r.x, depth);
                    e.direction = 1;
                    break;
                default: break;
            }
        }
        if (e.airborne == 1) {
            // Halving drops the fraction, so a speed of 1 or -1 moves nothing.
            r.y = sat_add(r.y, e.fall_speed / 2);
            if (e.fall_speed < INT_MAX) e.fall_speed++;
        } else {
            e.fall_speed = 0;
        }
        // The step comes after the collision tests, so walking into a wall is put right, and the
        // robot turned, on the next tick.
        r.x = sat_add(r.x, static_cast<long long>(e.speed) * e.direction);
        robot_animate(e);
    }
}

namespace {

// Each walking tick adds 10. A count of 40 or 50 shows picture 1, and 60 matches no branch and
// keeps it; 160 to 200 stay on picture 5, and 210 starts over.
void walk_animation_step(PlayerState& p) {
    p.walk_counter += 10;
    const int c = p.walk_counter;
    if (c >= 0 && c <= 29) p.frame = 0;
    else if (c > 30 && c <= 59) p.frame = 1;
    else if (c > 60 && c <= 89) p.frame = 2;
    else if (c > 90 && c <= 119) p.frame = 3;
    else if (c > 120 && c <= 149) p.frame = 4;
    else if (c > 150 && c <= 179) p.frame = 5;
    else if (c > 209) {
        p.frame = 0;
        p.walk_counter = 0;
    }
}

// Two footfalls in each walk cycle, heard only on the ground.
void footstep(GameState& g) {
    // The exact comparisons rely on the counter moving in tens; another step in
    // walk_animation_step could skip both sounds.
    const PlayerState& p = g.ps;
    if (p.airborne == 0 && (p.walk_counter == 40 || p.walk_counter == 130)) sound_event(g, SOUND_STEP);
}

// The fly takes hold of a wall: heard once, not on every tick it hangs there.
void cling(GameState& g, int facing) {
    PlayerState& p = g.ps;
    // Tested before the state is set, or the sound would not be heard.
    if (p.player_state != PLAYER_WALLGRAB) sound_event(g, SOUND_CLING);
    p.player_state = PLAYER_WALLGRAB;
    p.facing_offset = facing == 1 ? 0 : 10;
    p.facing = facing;
    p.velocity = 0;
    p.fall_ticks = 0;
}

}  // namespace

void player_keys(GameState& g) {
    PlayerState& p = g.ps;
    const bool sign = g.sign.sign_open != 0;

    // The contact flags come from this tick's object_pass. With both arrows held and both ways
    // free, the two steps cancel out and the fly faces left, since the left key is handled second.
    if (key_held(g, KEY_RIGHT) && p.can_move_right == 1 && p.player_state == PLAYER_NORMAL && !sign) {
        p.player.x = sat_add(p.player.x, p.walk_speed);
        p.facing = 1;
        p.draw_offset = 5;
        walk_animation_step(p);
        footstep(g);
        p.facing_offset = 0;
    }
    if (key_held(g, KEY_LEFT) && p.can_move_left == 1 && p.player_state == PLAYER_NORMAL && !sign) {
        p.player.x = sat_add(p.player.x, -static_cast<long long>(p.walk_speed));
        p.facing = -1;
        p.draw_offset = 3;
        walk_animation_step(p);
        footstep(g);
        p.facing_offset = 10;
    }

    // A dying fly never clings, whatever walls it passes.
    if (p.airborne == 1 && p.player_state != PLAYER_DYING) {
        // Clinging takes an arrow held towards the wall that blocked the fly in this tick, not
        // mere contact.
        if (key_held(g, KEY_LEFT) && p.can_move_left == 0 && p.can_grab == 1 && !sign) cling(g, -1);
        if (key_held(g, KEY_RIGHT) && p.can_move_right == 0 && p.can_grab == 1 && !sign) cling(g, 1);
    }

    if (key_held(g, KEY_UP) && p.airborne == 0 && p.player_state == PLAYER_NORMAL && !sign) {
        p.velocity = p.jump_speed;
        // The rise itself begins on the next tick, when player_vertical_motion sees the flag.
        p.airborne = 1;
        sound_event(g, SOUND_JUMP);
    }

    if (key_held(g, KEY_ESC)) g.screen_state = SCREEN_TITLE;

    if (p.player.x < 0) p.player.x = 0;
    if (p.player.x > g.screen_width) p.player.x = g.screen_width;
    if (p.player.y < 0) p.player.y = 0;
    // A falling fly is held at exactly screen_height, the value at which fall_and_death takes it
    // for lost.
    if (p.player.y > g.screen_height) p.player.y = g.screen_height;

    if (key_held(g, KEY_P) && !sign) {
        if (g.pause.paused == 0) sound_event(g, SOUND_MENU_OPEN);
        g.pause.paused = 1;
    }

    if (p.player_state == PLAYER_WALLGRAB) {
        p.frame = grab_frame;
        // Cleared on every tick of the hold: gravity has been taken off again in
        // player_vertical_motion, and the fly would slide.
        p.velocity = 0;
        if (key_held(g, KEY_UP) && !sign) {
            sound_event(g, SOUND_WALL_JUMP);
            p.player_state = PLAYER_NORMAL;
            // Under a ceiling the fly lets go of the wall but gets no upward speed.
            if (p.head_free == 1) p.velocity = wall_jump_speed;
            p.frame = 0;
            // No new hold until the fly has stood on the ground, where the last line of this
            // function allows it again.
            p.can_grab = 0;
        }
        if (key_held(g, KEY_DOWN)) {
            p.player_state = PLAYER_NORMAL;
            p.frame = 0;
            p.can_grab = 0;
        }
    }

    if (p.can_grab == 0 && p.airborne == 0) p.can_grab = 1;
}

void fall_and_death(GameState& g) {
    PlayerState& p = g.ps;
    // Reaching the bottom of the screen is a death too, and is also where every death ends.
    if (p.player.y >= g.screen_height) {
        p.player_state = PLAYER_DYING;
        p.velocity = 0;
    }
    if (p.player_state != PLAYER_DYING) return;
    // An angle of 0 means the death has only begun: this tick launches the fly, and returning here
    // leaves the end of the death to a later tick.
    if (p.spin_angle == 0) {
        sound_event(g, SOUND_DEATH);
        p.velocity = 15;
        p.spin_angle += 5;
        return;
    }
    // Keep the angle (modulo a turn) and non-zero, far from overflow, however long the spin.
    p.spin_angle = (p.spin_angle > INT_MAX - 5 ? p.spin_angle % 256 + 256 : p.spin_angle) + 5;
    // The spin lasts until the fly has come back down to the bottom; only then is the level's
    // start restored.
    if (p.player.y < g.screen_height) return;

    sound_event(g, SOUND_GAME_OVER);
    show_message(g, "Game Over");
    LevelProgress& lp = g.progress;
    // An empty level has no object to take a start from, so the fly's position is left alone.
    if (!current_objects(g).empty()) {
        p.player.x = current_objects(g)[0].playerx;
        p.player.y = current_objects(g)[0].playery;
    }
    give_key_back(g, lp.current_level);
    p.player_state = PLAYER_NORMAL;
    p.spin_angle = 0;  // every death starts with the launch and the spin
    p.fall_ticks = 0;
}

void give_key_back(GameState& g, int level) {
    LevelProgress& lp = g.progress;
    lp.key_taken[level] = 0;
    const int k = lp.key_index[level];
    std::vector<object>& objects = g.level_set.levels[level].object_list;
    // An index outside the level's list restores no picture, but the key still counts as not
    // taken.
    if (k >= 0 && static_cast<size_t>(k) < objects.size()) objects[static_cast<size_t>(k)].sprite = g.sprites.gold_key;
}

void landing(GameState& g) {
    PlayerState& p = g.ps;
    if (p.player_state == PLAYER_DYING) return;
    if (p.airborne == 1) {
        // Only ticks of downward movement count, so the rise of a jump adds nothing, and landing
        // from a short drop is silent.
        if (p.velocity < 0 && p.fall_ticks < INT_MAX) p.fall_ticks++;
        return;
    }
    if (p.fall_ticks > land_fall_ticks) sound_event(g, SOUND_LAND);
    p.fall_ticks = 0;
}

namespace {

void tick(GameState& g, bool robots) {
    if (g.pause.paused != 0) {
        pause_tick(g);
    } else {
        player_vertical_motion(g);
        PlayerState& p = g.ps;
        // object_pass only clears these, so they must be raised before it, yet after the vertical
        // motion, which still needs the last tick's airborne.
        p.can_move_left = p.can_move_right = p.head_free = p.airborne = 1;
        object_pass(g);
        // Once the game has ended, nothing more of the tick may run.
        if (g.end_status >= 0) return;
        landing(g);
        release_sign_latch(g);
        if (robots) update_robots(g);
        player_keys(g);
    }
    // The paused branch has had no such test yet.
    if (g.end_status >= 0) return;
    fall_and_death(g);
}

}  // namespace

void play_tick(GameState& g) { tick(g, true); }

// The robots do not move here, but object_pass still runs, so touching one still kills.
void fly_tick(GameState& g) { tick(g, false); }

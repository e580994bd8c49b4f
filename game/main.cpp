// SPDX-License-Identifier: MIT
// The game's entry: the library, its devices, the timer and the window, wired to the game logic.
#include <allegro.h>

#include <atomic>
#include <cstdio>

#include "desktop/desktop.h"
#include "main/display_modes.h"
#include "main/game.h"
#include "main/library_input.h"
#include "main/library_pad.h"
#include "main/library_sound.h"
#include "main/rest.h"
#include "main/screen_fit.h"
#include "main/window_identity.h"

namespace {

// Set by the library's input thread when the window loses the focus, cleared when it comes
// back; `focus_went` stays set until the frame loop has seen it, however short the absence.
std::atomic<int> focus_away{0};
std::atomic<int> focus_went{0};
// Set while the game's own message box has the focus: until the window has it again, a switch
// out is the box's doing, not the player's. (The library may report the box's switches only
// once the box is closed.)
std::atomic<int> box_has_focus{0};
// Set while full screen is asked for or in force: the game then holds the keyboard and the
// pointer, so nothing else can take the focus, and the switches the library reports there are
// the grab's own (they may come a moment after the switch has returned).
std::atomic<int> holds_screen{0};

void on_switch_out() {
    if (box_has_focus.load() != 0 || holds_screen.load() != 0) return;
    focus_away.store(1);
    focus_went.store(1);
}
END_OF_FUNCTION(on_switch_out)

// Set when the window comes back: the picture it shows may have been lost meanwhile.
std::atomic<int> redraw{0};

void on_switch_in() {
    box_has_focus.store(0);
    focus_away.store(0);
    redraw.store(1);
    wake_frame_loop();
}
END_OF_FUNCTION(on_switch_in)

int library_redraw_wanted(void*) { return redraw.exchange(0); }
void library_wait_for_change(void*) { wait_for_wake(); }

int library_focus_lost(void*) { return (focus_went.exchange(0) | focus_away.load()) != 0; }

// What the game's own message box or mode switch did to the focus is no player leaving. Were
// the focus not given back, the game runs on as it always did.
void forget_focus_moves() {
    focus_went.store(0);
    focus_away.store(0);
}

void library_message(void*, const char* text) {
    box_has_focus.store(1);
    message_box(text);
    forget_focus_moves();
}

// Keeps running in the background and hears of the switches. Setting the mode drops the
// callbacks, so they follow it; a driver without the mode simply never reports a switch.
void watch_focus() {
    if (set_display_switch_mode(SWITCH_BACKGROUND) != 0) return;
    set_display_switch_callback(SWITCH_OUT, on_switch_out);
    set_display_switch_callback(SWITCH_IN, on_switch_in);
}

// What the platform's calls keep between them (its context).
struct Machine {
    LibrarySound sound;
    bool sound_tried = false;
    PictureFit fit;  // where the 640x480 frame goes on the screen
    // The last frame shown in full screen, shown again in the window when full screen is left
    // (for a message box): a new mode starts black.
    BITMAP* full_screen_frame = nullptr;
    bool full_screen_frame_kept = false;
};

int library_set_mode(void* ctx, int mode) {
    Machine& m = *static_cast<Machine*>(ctx);
    int w = 640, h = 480;
    if (mode == MODE_FULLSCREEN) {
        int dw = 0, dh = 0;
        desktop_without_640x480(dw, dh);
        if (dw > 0) {
            w = dw;
            h = dh;
        }
    }
    const int card = mode == MODE_FULLSCREEN ? GFX_AUTODETECT : GFX_AUTODETECT_WINDOWED;
    holds_screen.store(mode == MODE_FULLSCREEN ? 1 : 0);
    int result = set_gfx_mode(card, w, h, 0, 0);
    // Where full screen fails the library quietly gives a window: that is no full screen, and
    // the game's flag must say so (the caller puts the window back and keeps playing).
    if (result == 0 && mode == MODE_FULLSCREEN && is_windowed_mode()) result = -1;
    if (result != 0 || is_windowed_mode()) holds_screen.store(0);
    m.fit = fit_picture(result == 0 ? w : 640, result == 0 ? h : 480, 640, 480);
    set_pointer_fit(m.fit);
    if (result == 0) watch_focus();
    forget_focus_moves();
    if (result == 0 && is_windowed_mode() && m.full_screen_frame_kept && screen != nullptr) {
        show_fitted(m.full_screen_frame, screen, m.fit);
        m.full_screen_frame_kept = false;
    }
    return result;
}

void library_show_frame(void* ctx, BITMAP* frame) {
    Machine& m = *static_cast<Machine*>(ctx);
    if (screen != nullptr) show_fitted(frame, screen, m.fit);
    if (holds_screen.load() != 0) {
        if (m.full_screen_frame == nullptr) m.full_screen_frame = create_bitmap(frame->w, frame->h);
        if (m.full_screen_frame != nullptr) {
            blit(frame, m.full_screen_frame, 0, 0, 0, 0, frame->w, frame->h);
            m.full_screen_frame_kept = true;
        }
    }
    // Sound is started once the first frame is on screen, so the window comes up as soon as it
    // did without sound; nothing is heard before the player's first action anyway. Sound is
    // optional: when it cannot be had the game plays the same, silent.
    if (!m.sound_tried) {
        m.sound_tried = true;
        start_library_sound(m.sound, "sounds.dat", "music.dat");
    }
}

void timer_tick() {
    increment_speed_counter();
    wake_frame_loop();
}
END_OF_FUNCTION(timer_tick)

// Set by the library's input thread when the window manager asks the window to close; the frame
// loop reads it at the head of its next pass, also when a message box held it up meanwhile.
// A signal (SIGTERM, SIGINT, SIGHUP) asks the same, and ends a message box at once.
std::atomic<int> close_button_pressed{0};

void on_close_button() {
    close_button_pressed.store(1);
    wake_frame_loop();
}
END_OF_FUNCTION(on_close_button)

int library_close_requested(void*) { return close_button_pressed.load() != 0 || stop_signal() != 0; }

void library_play_sound(void* ctx, int sound) { play_library_sound(static_cast<Machine*>(ctx)->sound, sound); }

void library_cut_sound(void* ctx, int sound) { cut_library_sound(static_cast<Machine*>(ctx)->sound, sound); }

// The first ticks run before the sound starts: the tune is taken up from the tick after.
void library_music(void* ctx, int tune, int playing) {
    Machine& m = *static_cast<Machine*>(ctx);
    if (m.sound_tried) follow_library_music(m.sound, tune, playing);
}

int fail(const char* what) {
    if (allegro_error[0] != '\0') std::fprintf(stderr, "wingless: cannot set up %s: %s\n", what, allegro_error);
    else std::fprintf(stderr, "wingless: cannot set up %s\n", what);
    return 1;
}

int run() {
    hold_stop_signals();
    name_the_window("wingless", "Wingless");
    if (allegro_init() != 0) return fail("the game library (no display?)");
    install_stop_signals();
    end_when_display_lost("wingless");
    set_window_title("Wingless");
    if (install_keyboard() != 0) return fail("the keyboard");
    if (install_timer() != 0) return fail("the timer");
    if (install_mouse() < 0) return fail("the mouse");

    static GameState g;  // large, and it lives for the whole run
    static Machine machine;
    g.platform.ctx = &machine;
    wire_library_input(g.platform);
    g.platform.message = library_message;
    g.platform.set_mode = library_set_mode;
    g.platform.show_frame = library_show_frame;
    g.platform.close_requested = library_close_requested;
    g.platform.play_sound = library_play_sound;
    g.platform.cut_sound = library_cut_sound;
    g.platform.music = library_music;
    g.platform.focus_lost = library_focus_lost;
    g.platform.wait_for_change = library_wait_for_change;
    g.platform.redraw_wanted = library_redraw_wanted;
    install_library_pad();

    LOCK_FUNCTION(timer_tick);
    if (install_int_ex(timer_tick, BPS_TO_TIMER(g.ticks_per_second)) != 0)
        return fail("the timer callback");

    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, g.screen_width, g.screen_height, 0, 0) != 0)
        return fail("the 640x480 window");
    // Without a close button (some drivers have none) the other ways out still work.
    LOCK_FUNCTION(on_close_button);
    set_close_button_callback(on_close_button);
    LOCK_FUNCTION(on_switch_out);
    LOCK_FUNCTION(on_switch_in);
    watch_focus();

    const int status = start_content(g);
    if (status >= 0) return exit_status_after(status);

    const int end = run_frame_loop(g);
    if (end == 0 && g.quit_flag != 0) clean_up(g);
    else release_levels(g);
    return exit_status_after(end);
}

}  // namespace

int main(int, char**) { return run(); }
END_OF_MAIN()

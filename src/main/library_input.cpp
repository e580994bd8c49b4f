// SPDX-License-Identifier: MIT
// The only reads of the library's input globals: everything else asks the platform.
#include "main/library_input.h"

#include <allegro.h>

#include "main/key_taps.h"
#include "main/library_pad.h"
#include "main/rest.h"
#include "main/screen_fit.h"
#include "main/tap_latch.h"

namespace {

// The library's mouse callback takes no context, so the latch is the process's own.
TapLatch pointer_taps;
// Key presses, where the system can lose a tap (key_taps.h).
KeyTapLatch key_taps;
bool latch_taps = false;  // set once, before the callback is installed
// Where the picture is on the screen; the pointer is reported as a place in the picture.
PictureFit pointer_fit;

// A moved pointer is drawn where it went: the frame loop is woken for it.
void on_mouse_event(int flags) {
    wake_frame_loop();
    int down = 0;
    if (flags & MOUSE_FLAG_LEFT_DOWN) down |= 1;
    if (flags & MOUSE_FLAG_RIGHT_DOWN) down |= 2;
    if (flags & MOUSE_FLAG_MIDDLE_DOWN) down |= 4;
    if (down != 0) latch_press(pointer_taps, down);
}
END_OF_FUNCTION(on_mouse_event)

// A key held changes the picture before the next tick (the fly walking), so a key wakes the loop.
// Where the system's input can lose a tap, each press is latched as it comes.
void on_key_event(int scancode) {
    if (latch_taps && (scancode & 0x80) == 0) latch_key_press(key_taps, scancode);  // 0x80: let go
    wake_frame_loop();
}
END_OF_FUNCTION(on_key_event)

int library_key_held(void*, int scancode) {
    return scancode >= 0 && scancode < KEY_MAX && latched_key(key_taps, scancode, key[scancode] != 0);
}
int library_pointer_x(void*) { return picture_x(pointer_fit, mouse_x); }
int library_pointer_y(void*) { return picture_y(pointer_fit, mouse_y); }
int library_pointer_buttons(void*) { return latched_buttons(pointer_taps, mouse_b); }
const PadState* library_pad(void*) { return &library_pad_state(); }

void library_before_tick(void*) {
    latch_tick_begins(pointer_taps);
    key_latch_tick_begins(key_taps);
    poll_library_pad();
}

void library_after_tick(void*) {
    latch_tick_ends(pointer_taps);
    key_latch_tick_ends(key_taps);
}

}  // namespace

void wire_library_input(Platform& p) {
    p.key_held = library_key_held;
    p.pointer_x = library_pointer_x;
    p.pointer_y = library_pointer_y;
    p.pointer_buttons = library_pointer_buttons;
    p.pad = library_pad;
    p.before_tick = library_before_tick;
    p.after_tick = library_after_tick;
    LOCK_FUNCTION(on_mouse_event);
    mouse_callback = on_mouse_event;
    latch_taps = keyboard_drops_taps();
    LOCK_FUNCTION(on_key_event);
    keyboard_lowlevel_callback = on_key_event;
}

void set_pointer_fit(const PictureFit& fit) { pointer_fit = fit; }

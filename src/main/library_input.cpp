// The only reads of the library's input globals: everything else asks the platform.
#include "main/library_input.h"

#include <allegro.h>

namespace {

int library_key_held(void*, int scancode) { return scancode >= 0 && scancode < KEY_MAX && key[scancode] != 0; }
int library_pointer_x(void*) { return mouse_x; }
int library_pointer_y(void*) { return mouse_y; }
int library_pointer_buttons(void*) { return mouse_b; }

}  // namespace

void wire_library_input(Platform& p) {
    p.key_held = library_key_held;
    p.pointer_x = library_pointer_x;
    p.pointer_y = library_pointer_y;
    p.pointer_buttons = library_pointer_buttons;
}

// SPDX-License-Identifier: MIT
// The pointer in the level: the kind placed, the grid, and a drag from its press to its release
// (an object or the selection moved, the start moved, a row painted, a selection box).
#pragma once

#include <vector>

#include "map/map.h"

struct EditLevel;
struct EditSession;

struct Placing {
    int kind = 1;      // 0: none, a drag on a free place selects
    bool grid = true;
};

enum { DRAG_NONE, DRAG_PENDING, DRAG_OBJECT, DRAG_START, DRAG_PAINT, DRAG_RECT };

struct Drag {
    int mode = DRAG_NONE;
    int index = -1;                      // the object grabbed
    int press_x = 0, press_y = 0;
    long long grab_dx = 0, grab_dy = 0;  // the pointer from the grabbed thing's corner
    int x = 0, y = 0;                    // the start's place; a selection box's far corner
    long long move_dx = 0, move_dy = 0;  // the selection's move so far
    std::vector<object> paint;           // the row being painted
    int box_button = 1;                  // the button dragging the selection box
    int buttons = 0;                     // the buttons held at the last frame
};

namespace editor_ui {

// The pointer is over the level.
bool in_view(const EditSession& ui);
int snapped(const EditSession& ui, int v);
bool on_start(const EditSession& ui, int x, int y);
// Whether any of an object is in the view; where it is shown (its box, or a square at the edge).
bool in_sight(const object& o);
object shown_box(const object& o);
// The object under the pointer, also one outside the view by its square at the edge; or -1.
int pick(const EditLevel& l, int x, int y);
// A new object of the picked kind centred on the pointer.
bool new_at_pointer(const EditSession& ui, int mx, int my, object& o);
void pick_kind(EditSession& ui, int kind);
// The kind whose palette key this is (the number keys), or null.
const ObjectKind* kind_on_key(int scancode);
// The frame's buttons and pointer.
void mouse_input(EditSession& ui);

}  // namespace editor_ui

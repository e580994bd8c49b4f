// SPDX-License-Identifier: MIT
#include "editor/drag.h"

#include <allegro.h>

#include <algorithm>
#include <cstdlib>

#include "editor/session_parts.h"
#include "play/play.h"

namespace editor_ui {

namespace {

const int drag_start = 3;    // pixels the pointer moves before a press on an object becomes a drag

bool free_placement(const EditSession& ui) { return !ui.place.grid || ui.in.shift; }

int snapped_feet(const EditSession& ui, int y, int h) { return snap_feet(y, h, !free_placement(ui)); }

}  // namespace

bool in_view(const EditSession& ui) {
    return ui.in.mouse_x >= 0 && ui.in.mouse_y >= 0 && ui.in.mouse_x < view_w && ui.in.mouse_y < view_h;
}

int snapped(const EditSession& ui, int v) { return snap(v, !free_placement(ui)); }

bool on_start(const EditSession& ui, int x, int y) {
    const EditLevel& l = level(ui);
    return x >= l.start_x && y >= l.start_y && x < static_cast<long long>(l.start_x) + fly_size &&
           y < static_cast<long long>(l.start_y) + fly_size;
}

const int edge_mark = 12;  // the square an object outside the view is shown as, at the view's edge

// Where an object is shown: its own box when any of it is in the view, else a small square at
// the nearest place of the view's edge.
bool in_sight(const object& o) {
    return o.x < view_w && o.y < view_h && static_cast<long long>(o.x) + o.w > 0 && static_cast<long long>(o.y) + o.h > 0;
}

object shown_box(const object& o) {
    if (in_sight(o)) return o;
    object m = o;
    m.x = static_cast<int>(std::clamp<long long>(o.x, 0, view_w - edge_mark));
    m.y = static_cast<int>(std::clamp<long long>(o.y, 0, view_h - edge_mark));
    m.w = m.h = edge_mark;
    return m;
}

// The object under the pointer: the topmost whose box holds it, else one outside the view whose
// square at the edge does.
int pick(const EditLevel& l, int x, int y) {
    const int i = object_at(l, x, y);
    if (i >= 0) return i;
    for (size_t k = l.objects.size(); k > 0; --k) {
        const object m = shown_box(l.objects[k - 1]);
        if (x >= m.x && y >= m.y && x < static_cast<long long>(m.x) + m.w && y < static_cast<long long>(m.y) + m.h)
            return static_cast<int>(k - 1);
    }
    return -1;
}

// A new object of the picked kind centred on the pointer, its feet on the grid, and inside the
// level: one placed or painted from near an edge starts at the edge, not past it.
bool new_at_pointer(const EditSession& ui, int mx, int my, object& o) {
    const ObjectKind* p = kind_of(ui.place.kind);
    if (p == nullptr) return false;
    const bool grid = !free_placement(ui);
    // The places nearest the edges that keep the corner, or the feet, on the grid.
    const int far_x = level_w - p->w - (grid ? (level_w - p->w) % grid_step : 0);
    const int near_y = grid ? (grid_step - p->h % grid_step) % grid_step : 0;
    const int x = std::clamp(snapped(ui, mx - p->w / 2), 0, far_x);
    int y = std::clamp(snapped_feet(ui, my - p->h / 2, p->h), near_y, level_h - p->h);
    // A robot walks on what it stands on: on the grid, it lands on the ground near its feet.
    if (grid && ui.place.kind == OBJ_ROBOT) y = std::clamp(onto_ground(level(ui), x, y, p->w, p->h), 0, level_h - p->h);
    return new_object(ui.place.kind, x, y, o);
}

void pick_kind(EditSession& ui, int kind) {
    ui.place.kind = kind;
    ui.message = kind == 0 ? "selecting: drag a box round objects (Shift adds to the selection)"
                           : std::string("placing: ") + kind_of(kind)->name + " (drag to paint a row)";
}

// The kind whose palette key this is (the number keys), or null.
const ObjectKind* kind_on_key(int scancode) {
    for (const ObjectKind& k : object_kinds)
        if (scancode == KEY_1 + (k.palette_key - '1')) return &k;
    return nullptr;
}

namespace {

void press_left(EditSession& ui, int mx, int my) {
    if (mx >= view_w) {
        // The kind already picked, clicked again: none, and a drag selects.
        if (my >= 0 && my < object_kind_count * cell_h) {
            const int kind = object_kinds[my / cell_h].type;
            pick_kind(ui, kind == ui.place.kind ? 0 : kind);
        }
        return;
    }
    if (my >= view_h) return;
    const EditLevel& l = level(ui);
    ui.drag.press_x = mx;
    ui.drag.press_y = my;
    if (on_start(ui, mx, my)) {
        ui.drag.mode = DRAG_START;
        ui.drag.grab_dx = mx - l.start_x;
        ui.drag.grab_dy = my - l.start_y;
        ui.drag.x = l.start_x;
        ui.drag.y = l.start_y;
        return;
    }
    const int i = pick(l, mx, my);
    if (i >= 0) {
        std::vector<int> now = ui.sel.which;
        if (ui.in.shift && chosen(ui, i)) {
            now.erase(std::find(now.begin(), now.end(), i));
            choose(ui, now);
            return;
        }
        if (ui.in.shift) now.push_back(i);
        else if (!chosen(ui, i)) now = {i};
        choose(ui, now);
        if (now.size() > 1) ui.message = std::to_string(now.size()) + " selected";
        ui.sel.last = i;
        // Grabbed where it is shown: one outside the view comes in with the pointer.
        const object shown = shown_box(l.objects[static_cast<size_t>(i)]);
        ui.drag.mode = DRAG_PENDING;
        ui.drag.index = i;
        ui.drag.grab_dx = static_cast<long long>(mx) - shown.x;
        ui.drag.grab_dy = static_cast<long long>(my) - shown.y;
        ui.drag.move_dx = ui.drag.move_dy = 0;
        return;
    }
    if (!ui.in.shift || ui.place.kind == 0) choose(ui, {});
    object o;
    if (ui.place.kind == 0 || !new_at_pointer(ui, mx, my, o)) {
        ui.drag.mode = DRAG_RECT;
        ui.drag.x = mx;
        ui.drag.y = my;
        return;
    }
    ui.drag.mode = DRAG_PAINT;
    ui.drag.paint = {o};
    stage_view(ui);
}

// A row of the picked kind from the first one, along the axis the pointer went furthest, one
// picture's size apart, as far as the pointer and no further than the level's edge.
void paint_row(EditSession& ui, int mx, int my) {
    object first = ui.drag.paint.front();
    const long long dx = static_cast<long long>(mx) - ui.drag.press_x, dy = static_cast<long long>(my) - ui.drag.press_y;
    const bool across = std::llabs(dx) >= std::llabs(dy);
    const long long step = std::max(1, across ? first.w : first.h), d = across ? dx : dy;
    const long long n = (std::llabs(d) + step / 2) / step;
    std::vector<object> row = {first};
    for (long long k = 1; k <= n; ++k) {
        object o = first;
        const long long at = (across ? first.x : first.y) + (d < 0 ? -k : k) * step;
        if (at < 0 || at + step > (across ? level_w : level_h)) break;
        (across ? o.x : o.y) = static_cast<int>(at);
        row.push_back(o);
    }
    if (row.size() != ui.drag.paint.size() || (across ? row.back().x != ui.drag.paint.back().x : row.back().y != ui.drag.paint.back().y)) {
        ui.drag.paint = row;
        stage_view(ui);
    }
}

void hold_left(EditSession& ui, int mx, int my) {
    if (ui.drag.mode == DRAG_PENDING && (std::abs(mx - ui.drag.press_x) >= drag_start || std::abs(my - ui.drag.press_y) >= drag_start))
        ui.drag.mode = DRAG_OBJECT;
    if (ui.drag.mode == DRAG_PAINT) {
        paint_row(ui, mx, my);
    } else if (ui.drag.mode == DRAG_RECT) {
        ui.drag.x = mx;
        ui.drag.y = my;
    } else if (ui.drag.mode == DRAG_OBJECT) {
        // The grabbed object's corner follows the pointer, its feet on the grid; the others
        // keep their places beside it.
        const object& o = level(ui).objects[static_cast<size_t>(ui.drag.index)];
        const long long x = snapped(ui, sat_add(mx, -ui.drag.grab_dx));
        long long y = snapped_feet(ui, sat_add(my, -ui.drag.grab_dy), o.h);
        if (!free_placement(ui) && o.type == OBJ_ROBOT && ui.sel.which.size() == 1)
            y = onto_ground(level(ui), static_cast<int>(x), static_cast<int>(y), o.w, o.h, ui.drag.index);
        if (x - o.x != ui.drag.move_dx || y - o.y != ui.drag.move_dy) {
            ui.drag.move_dx = x - o.x;
            ui.drag.move_dy = y - o.y;
            stage_view(ui);
        }
    } else if (ui.drag.mode == DRAG_START) {
        // Kept in the level as objects are: outside the view it could not be grabbed again.
        const int x = std::clamp(snapped(ui, sat_add(mx, -ui.drag.grab_dx)), 0, level_w - fly_size);
        const int y = std::clamp(snapped_feet(ui, sat_add(my, -ui.drag.grab_dy), fly_size), 0, level_h - fly_size);
        if (x != ui.drag.x || y != ui.drag.y) {
            ui.drag.x = x;
            ui.drag.y = y;
            stage_view(ui);
        }
    }
}

// The objects a dragged box touches.
void finish_box(EditSession& ui) {
    const int x0 = std::min(ui.drag.press_x, ui.drag.x), x1 = std::max(ui.drag.press_x, ui.drag.x);
    const int y0 = std::min(ui.drag.press_y, ui.drag.y), y1 = std::max(ui.drag.press_y, ui.drag.y);
    std::vector<int> now = ui.in.shift ? ui.sel.which : std::vector<int>{};
    const EditLevel& l = level(ui);
    for (size_t k = 0; k < l.objects.size(); ++k) {
        const object b = shown_box(l.objects[k]);
        if (b.x <= x1 && b.y <= y1 && static_cast<long long>(b.x) + b.w > x0 && static_cast<long long>(b.y) + b.h > y0)
            now.push_back(static_cast<int>(k));
    }
    choose(ui, now);
    ui.message = std::to_string(ui.sel.which.size()) + " selected: drag, arrows (Shift: 8 px), Delete, Ctrl+C, Ctrl+D";
    stage_view(ui);
}

void release_left(EditSession& ui) {
    const int drag = ui.drag.mode;
    ui.drag.mode = DRAG_NONE;
    if (drag == DRAG_OBJECT) {
        const std::vector<int> which = ui.sel.which;
        if (move_objects(ui.ed, which, ui.drag.move_dx, ui.drag.move_dy))
            after_edit(ui, true, which.size() == 1 ? "moved " + describe(level(ui).objects[static_cast<size_t>(which[0])],
                                                                          static_cast<size_t>(which[0]))
                                                   : "moved " + std::to_string(which.size()) + " objects");
        else stage_view(ui);
    } else if (drag == DRAG_START) {
        if (move_start(ui.ed, ui.drag.x, ui.drag.y))
            after_edit(ui, true, "start moved to " + std::to_string(ui.drag.x) + "," + std::to_string(ui.drag.y));
        else stage_view(ui);
    } else if (drag == DRAG_PAINT) {
        const size_t first = level(ui).objects.size();
        const std::vector<object> row = ui.drag.paint;
        ui.drag.paint.clear();
        if (add_objects(ui.ed, row)) {
            std::vector<int> added;
            for (size_t k = first; k < level(ui).objects.size(); ++k) added.push_back(static_cast<int>(k));
            choose(ui, added);
            after_edit(ui, true, row.size() == 1 ? "placed " + describe(level(ui).objects.back(), first)
                                                 : "placed a row of " + std::to_string(row.size()) + " " +
                                                       kind_of(row[0].type)->name + "s");
        }
    } else if (drag == DRAG_RECT) {
        finish_box(ui);
    }
}

}  // namespace

void mouse_input(EditSession& ui) {
    const int mx = ui.in.mouse_x, my = ui.in.mouse_y, b = ui.in.buttons;
    // A tap is pressed and released between two frames: a press and a release in this one.
    const int pressed = (b | ui.in.clicked) & ~ui.drag.buttons;
    const int released = (ui.drag.buttons | pressed) & ~b;
    ui.drag.buttons = b;
    if (pressed & 1) press_left(ui, mx, my);
    else if (b & 1) hold_left(ui, mx, my);
    if (released & 1) release_left(ui);
    // The right button removes what is under it; on a free place, it drags a selection box.
    if ((pressed & 2) && ui.drag.mode == DRAG_NONE && mx < view_w && my < view_h) {
        const int i = pick(level(ui), mx, my);
        if (i >= 0) {
            remove_at(ui, i);
        } else {
            if (!ui.in.shift) choose(ui, {});
            ui.drag.press_x = ui.drag.x = mx;
            ui.drag.press_y = ui.drag.y = my;
            ui.drag.mode = DRAG_RECT;
            ui.drag.box_button = 2;
        }
    } else if ((b & 2) && ui.drag.mode == DRAG_RECT) {
        ui.drag.x = mx;
        ui.drag.y = my;
    }
    if ((released & 2) && ui.drag.mode == DRAG_RECT && ui.drag.box_button == 2) {
        ui.drag.mode = DRAG_NONE;
        ui.drag.box_button = 1;
        finish_box(ui);
    }
}

}  // namespace editor_ui

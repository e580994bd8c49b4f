// SPDX-License-Identifier: MIT
#include "editor/selection.h"

#include <allegro.h>

#include <algorithm>
#include <climits>

#include "editor/session_parts.h"
#include "play/play.h"

namespace editor_ui {

// A linear search is enough here, and an index of -1 is never found, since the selection holds
// only list positions.
bool chosen(const EditSession& ui, int i) {
    return std::find(ui.sel.which.begin(), ui.sel.which.end(), i) != ui.sel.which.end();
}

// Sorted and without repeats, {4, 1, 4} becomes {1, 4} with 4 as the one picked. The selection is
// also kept with the editor's current state, because level_changed reads it back from there. After
// an edit this must therefore run before after_edit, or the new selection is replaced by the one
// in the state.
void choose(EditSession& ui, std::vector<int> which) {
    std::sort(which.begin(), which.end());
    which.erase(std::unique(which.begin(), which.end()), which.end());
    ui.sel.which = which;
    ui.sel.last = which.empty() ? -1 : which.back();
    keep_selection(ui.ed, which);
}

void remove_objects(EditSession& ui, const std::vector<int>& which) {
    if (which.empty()) return;
    ui.drag.mode = DRAG_NONE;  // the list is about to change under a drag
    // Worded before the deletion, while the indices still point at the objects being removed.
    const std::string what = which.size() == 1 ? describe(level(ui).objects[static_cast<size_t>(which[0])],
                                                          static_cast<size_t>(which[0]))
                                               : std::to_string(which.size()) + " objects";
    // When nothing was deleted, the selection and the message stay as they were, though a drag has
    // already ended.
    if (delete_objects(ui.ed, which)) {
        choose(ui, {});
        after_edit(ui, true, "removed " + what);
    }
}

void remove_at(EditSession& ui, int index) {
    // A negative index means no object was under the pointer and none was picked, so there is
    // nothing to remove.
    if (index >= 0) remove_objects(ui, {index});
}

namespace {

// The indices need no check here: level_changed drops those past the end of the list after each
// change. The copies come out in list order, as the selection is sorted.
std::vector<object> selected_objects(const EditSession& ui) {
    std::vector<object> list;
    for (const int i : ui.sel.which) list.push_back(level(ui).objects[static_cast<size_t>(i)]);
    return list;
}

// Copies of these objects added as one step: their top-left corner at the pointer (on the grid),
// or for a duplicate two grid steps down and right of the originals; they are the selection then.
void add_copies(EditSession& ui, const std::vector<object>& from, bool at_pointer) {
    // The smallest x and y may come from different objects, so the corner need not belong to one
    // of them. The callers pass at least one object; with none, these limits would go into the
    // subtraction below.
    long long x0 = LLONG_MAX, y0 = LLONG_MAX;
    for (const object& o : from) {
        x0 = std::min<long long>(x0, o.x);
        y0 = std::min<long long>(y0, o.y);
    }
    long long dx = 2 * grid_step, dy = 2 * grid_step;
    // A corner at 16,24 pasted with the pointer snapped to 40,24 gives an offset of 24,0. With the
    // pointer outside the view, a paste uses the two-step offset, counted from where the objects
    // were when copied.
    if (at_pointer && in_view(ui)) {
        dx = snapped(ui, ui.in.mouse_x) - x0;
        dy = snapped(ui, ui.in.mouse_y) - y0;
    }
    std::vector<object> added = from;
    for (object& o : added) {
        o.x = sat_add(o.x, dx);
        o.y = sat_add(o.y, dy);
    }
    // Taken before the addition, as the new objects are those from this index on: with 5 objects
    // and 2 added, 5 and 6 are selected.
    const size_t first = level(ui).objects.size();
    ui.drag.mode = DRAG_NONE;
    if (!add_objects(ui.ed, added)) return;
    std::vector<int> now;
    for (size_t k = first; k < level(ui).objects.size(); ++k) now.push_back(static_cast<int>(k));
    // The selection goes into the new state first, since after_edit reloads it from there.
    choose(ui, now);
    after_edit(ui, true, std::string(at_pointer ? "pasted " : "duplicated ") + std::to_string(added.size()) +
                             (added.size() == 1 ? " object" : " objects"));
}

}  // namespace

void copy_selection(EditSession& ui) {
    if (ui.sel.which.empty()) {
        ui.message = "nothing selected to copy: click an object, or drag a box round some";
        return;
    }
    // The clipboard holds the objects themselves, not their indices, so it outlasts changes to the
    // list, and open_file does not clear it.
    ui.sel.clipboard = selected_objects(ui);
    ui.message = "copied " + std::to_string(ui.sel.clipboard.size()) + (ui.sel.clipboard.size() == 1 ? " object" : " objects");
}

void paste(EditSession& ui) {
    if (ui.sel.clipboard.empty()) ui.message = "nothing copied yet: Ctrl+C copies the selection";
    else add_copies(ui, ui.sel.clipboard, true);
}

// What is selected, beside itself; what was copied stays copied.
void duplicate(EditSession& ui) {
    if (ui.sel.which.empty()) ui.message = "nothing selected to duplicate: click an object, or drag a box round some";
    else add_copies(ui, selected_objects(ui), false);
}

// The arrow keys move the selection 1 px, with Shift a grid step.
void nudge(EditSession& ui, int k) {
    if (ui.sel.which.empty()) {
        ui.message = "the arrow keys move the selection: click an object first";
        return;
    }
    const int d = ui.in.shift ? grid_step : 1;
    // Screen y grows downward, so up is negative. Shift with the left arrow gives minus one grid
    // step and 0.
    const int dx = k == KEY_LEFT ? -d : k == KEY_RIGHT ? d : 0, dy = k == KEY_UP ? -d : k == KEY_DOWN ? d : 0;
    ui.drag.mode = DRAG_NONE;
    // When move_objects reports no change, after_edit leaves the message and the checks alone.
    after_edit(ui, move_objects(ui.ed, ui.sel.which, dx, dy),
               "moved " + std::to_string(ui.sel.which.size()) + (ui.sel.which.size() == 1 ? " object " : " objects ") +
                   std::to_string(dx) + "," + std::to_string(dy));
}

void change_sign_text(EditSession& ui, int step) {
    const EditLevel& l = level(ui);
    int i = ui.sel.last;
    // The sign picked last wins over the one under the pointer, which is looked for only when the
    // pick is no sign.
    if ((i < 0 || l.objects[static_cast<size_t>(i)].type != OBJ_SIGN) && in_view(ui))
        i = object_at(l, ui.in.mouse_x, ui.in.mouse_y);
    if (i < 0 || l.objects[static_cast<size_t>(i)].type != OBJ_SIGN) {
        ui.message = "[ and ] change a sign's text: click a sign first";
        return;
    }
    // Added as long long, so a text number at the edge of int cannot overflow, then held to the
    // valid indices of sign_texts, which is read below. A stored -5 stepped by 1 becomes 0, and
    // stepping past either end stays at that end.
    const int text = static_cast<int>(
        std::clamp<long long>(static_cast<long long>(l.objects[static_cast<size_t>(i)].text) + step, 0, sign_text_count - 1));
    // The sign changed is the one picked: Delete and the arrows act on what the frame shows.
    if (chosen(ui, i)) ui.sel.last = i;
    else choose(ui, {i});
    ui.drag.mode = DRAG_NONE;
    after_edit(ui, set_sign_text(ui.ed, i, text), "sign text " + std::to_string(text) + ": " + sign_texts[text]);
}

}  // namespace editor_ui

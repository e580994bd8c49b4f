// SPDX-License-Identifier: MIT
#include <allegro.h>

#include <algorithm>

#include "editor/session_parts.h"
#include "levelkit/levelkit.h"
#include "main/game.h"

namespace editor_ui {

namespace {

const int status_step = 10;  // the status area's lines, under the level

// Whole rows only, after the 4 pixels draw_status leaves at the top: an area 120 pixels high holds
// (120 - 4) / 10 = 11.
const size_t status_row_count = static_cast<size_t>((win_h - view_h - 4) / status_step);

// Text at any position a level can put a label: the library's glyph drawing only clips what is
// near the picture, so anything wholly off it is not drawn at all.
void label(BITMAP* b, long long x, long long y, const std::string& s, int color, int bg) {
    // Counted in characters, not bytes, and in long long, so a far-off position cannot overflow
    // the sums below.
    const long long w = static_cast<long long>(char_count(s)) * glyph;
    if (x >= b->w || y >= b->h || x + w <= 0 || y + glyph <= 0) return;
    // Past the check above, the position is near enough to the picture to fit an int.
    textout_ex(b, font, s.c_str(), static_cast<int>(x), static_cast<int>(y), color, bg);
}

// Draws a frame `grow` pixels outside the box. The far corner is inclusive, hence the -1: x 10 and
// width 16 with grow 1 run from 9 to 26. The sums are long long because an object may lie near the
// limits of int.
void outline(BITMAP* b, const object& o, int color, int grow) {
    const long long x0 = static_cast<long long>(o.x) - grow, y0 = static_cast<long long>(o.y) - grow;
    const long long x1 = static_cast<long long>(o.x) + o.w - 1 + grow, y1 = static_cast<long long>(o.y) + o.h - 1 + grow;
    if (x1 < 0 || y1 < 0 || x0 >= view_w || y0 >= view_h) return;
    // Corners are pulled to at most 4 pixels beyond the view, so an edge outside it stays outside
    // and no false edge appears at the border. In a view 640 wide, an x of 5000 becomes 644.
    auto clip = [](long long v, int hi) { return static_cast<int>(std::clamp(v, -4LL, static_cast<long long>(hi) + 4)); };
    rect(b, clip(x0, view_w), clip(y0, view_h), clip(x1, view_w), clip(y1, view_h), color);
}

std::string info_line(const EditSession& ui) {
    const EditLevel& l = level(ui);
    // The object under the pointer comes first, then the one picked last, and with neither the
    // line sums up the whole level.
    int i = in_view(ui) ? object_at(l, ui.in.mouse_x, ui.in.mouse_y) : -1;
    if (i < 0) i = ui.sel.last;
    if (i >= 0 && static_cast<size_t>(i) < l.objects.size()) {
        const object& o = l.objects[static_cast<size_t>(i)];
        std::string s = describe(o, static_cast<size_t>(i)) + (o.solid == 1 ? " solid" : " passable");
        // A level may hold a text number outside sign_texts, so the range is checked before the
        // table is read.
        if (o.type == OBJ_SIGN)
            s += o.text >= 0 && o.text < sign_text_count ? " text " + std::to_string(o.text) + ": " + sign_texts[o.text]
                                                         : " text " + std::to_string(o.text) + ": none";
        return s;
    }
    return std::to_string(l.objects.size()) + " objects, start " + std::to_string(l.start_x) + "," +
           std::to_string(l.start_y) + (unsaved(ui.ed) ? ", unsaved changes" : "");
}

// The status area's lines and their colours: the note, the last thing done, the route, the line
// about the object under the pointer, then the findings. Every finding gets a line first; the
// lines left over then carry the rest of each, in order, so advice at the end of a long one is read.
std::vector<std::pair<std::string, int>> status_rows(const EditSession& ui) {
    const int white = ink(240, 240, 240), grey = ink(170, 175, 190), red = ink(255, 110, 100);
    // Leaves 6 pixels on each side, matching the x at which draw_status writes.
    const int width = win_w - 12;
    const size_t rows = status_row_count;
    std::vector<std::pair<std::string, int>> lines;
    auto add = [&](const std::vector<std::string>& text, int color) {
        for (const std::string& l : text) lines.emplace_back(l, color);
    };
    if (ui.play.active) {
        // There are 30 ticks in a second, so 95 ticks show as 3 s.
        add(wrapped("test play of " + short_name(ui.ed.path) + ": " + std::to_string(ui.play.ticks / 30) + " s, " +
                        std::to_string(ui.play.deaths) + (ui.play.deaths == 1 ? " death" : " deaths") + " - ESC returns to editing",
                    width, 2),
            white);
        return lines;
    }
    const std::vector<std::string> note = ui.note.empty() ? std::vector<std::string>{} : wrapped(ui.note, width, 3);
    const std::vector<std::string> route = wrapped(ui.search.line.empty() ? "route: F5 searches for one" : ui.search.line, width, 2);
    // The message may take what the rest leaves, keeping a line for the findings.
    const size_t others = note.size() + route.size() + 2;
    add(note, ink(255, 180, 80));
    add(wrapped(short_name(ui.ed.path) + (unsaved(ui.ed) ? "*" : "") + "  " + ui.message, width,
                std::max<size_t>(3, rows > others ? rows - others : 0)),
        white);
    add(route, white);
    // Held to one line, so the findings below do not jump as the pointer moves over different
    // objects.
    lines.emplace_back(abbreviated(info_line(ui), width), grey);
    std::vector<std::string> found;
    for (const Finding& x : ui.checks.layout) found.push_back(x.text);
    for (const Finding& x : ui.checks.idle) found.push_back(x.text);
    for (const Finding& x : ui.search.findings) found.push_back(x.text);
    // Counts as an entry, so the green line below cannot appear before the background check has
    // answered.
    if (!ui.checks.known) found.push_back("(checking the level left alone...)");
    if (found.empty()) lines.emplace_back("no findings: the level keeps every rule", ink(120, 230, 120));
    // The sizes are unsigned, so the subtraction is made only when it cannot wrap round.
    const size_t room = rows > lines.size() ? rows - lines.size() : 0;
    if (room == 0 || found.empty()) return lines;
    // When not all fit, the last row is kept for the count of the rest: 6 findings in 4 rows show
    // 3 and "... and 3 more".
    const size_t shown = found.size() <= room ? found.size() : room - 1;
    // Rows left once each shown finding has its first line. With 6 rows and 3 findings, 3 are
    // spare; a first finding that needs 3 lines takes 2 of them and leaves 1 for those after it.
    size_t spare = room - shown - (shown < found.size() ? 1 : 0);
    for (size_t k = 0; k < shown; ++k) {
        const std::vector<std::string> w = wrapped(found[k], width, 1 + spare);
        // Cannot go below zero, as wrapped was allowed no more than 1 + spare lines.
        spare -= w.size() - 1;
        add(w, red);
    }
    if (shown < found.size()) lines.emplace_back("... and " + std::to_string(found.size() - shown) + " more", red);
    return lines;
}

}  // namespace

// The value makecol gives depends on the colour depth in use, so colours are made when needed and
// not kept as constants.
int ink(int r, int g, int b) { return makecol(r, g, b); }

void draw_edit_overlay(EditSession& ui, BITMAP* b) {
    // The level as dragged, so the marks follow the pointer. Painted objects are added at the end
    // of the list, so the indices held by the findings and the selection still match.
    const EditLevel l = shown_level(ui);
    // Objects outside the view, as squares at its edge.
    for (const object& o : l.objects)
        if (!in_sight(o)) {
            // The square stands in for the object; the outlines of findings and selection go
            // through shown_box too, so they land on it.
            const object m = shown_box(o);
            rectfill(b, m.x, m.y, m.x + m.w - 1, m.y + m.h - 1, ink(255, 140, 0));
            rect(b, m.x, m.y, m.x + m.w - 1, m.y + m.h - 1, ink(0, 0, 0));
        }
    for (const std::vector<Finding>* list : {&ui.checks.layout, &ui.checks.idle, &ui.search.findings})
        for (const Finding& f : *list)
            if (f.object >= 0 && static_cast<size_t>(f.object) < l.objects.size()) {
                // Two frames, at 0 and 1, make a red line two pixels thick. The selection's frame
                // at 2 lies just outside, so an object that is both selected and at fault shows
                // both.
                outline(b, shown_box(l.objects[static_cast<size_t>(f.object)]), ink(255, 40, 40), 0);
                outline(b, shown_box(l.objects[static_cast<size_t>(f.object)]), ink(255, 40, 40), 1);
            }
    for (const int i : ui.sel.which)
        if (i >= 0 && static_cast<size_t>(i) < l.objects.size())
            outline(b, shown_box(l.objects[static_cast<size_t>(i)]), ink(255, 230, 0), 2);
    if (ui.drag.mode == DRAG_RECT) {
        // The box, and a small square where it began, seen beside the pointer.
        rect(b, ui.drag.press_x, ui.drag.press_y, ui.drag.x, ui.drag.y, ink(255, 255, 255));
        rect(b, ui.drag.press_x - 2, ui.drag.press_y - 2, ui.drag.press_x + 2, ui.drag.press_y + 2, ink(255, 255, 255));
    }
    object start;
    start.x = l.start_x;
    start.y = l.start_y;
    start.w = start.h = fly_size;
    outline(b, start, ink(0, 255, 255), 1);
    // Widened before the subtraction, as a start near the lowest int would overflow.
    label(b, static_cast<long long>(l.start_x) - 8, static_cast<long long>(l.start_y) - 11, "start", ink(0, 255, 255),
          ink(0, 0, 0));
    if (ui.search.shown) draw_route(b, ui.search.route.trace);
    // Where a click would place the picked kind.
    const int mx = ui.in.mouse_x, my = ui.in.mouse_y;
    object o;
    // Shown only with no drag under way and the pointer on neither the start nor an object, and
    // only if new_at_pointer has filled in an object to place.
    if (ui.drag.mode == DRAG_NONE && in_view(ui) && !on_start(ui, mx, my) && pick(l, mx, my) < 0 && new_at_pointer(ui, mx, my, o))
        outline(b, o, ink(255, 255, 255), 0);
}

// A background of -1 tells the library to draw the text without filling behind it.
void text_line(BITMAP* b, int x, int y, const std::string& s, int color) { label(b, x, y, s, color, -1); }

// A line cut to `width` pixels, its end shown as "..." when cut.
std::string abbreviated(const std::string& s, int width) {
    // At least 3 characters, so taking off the three dots cannot wrap below zero.
    const size_t fits = static_cast<size_t>(std::max(width / glyph, 3));
    // Cut by character through char_offset, so a character of several bytes is not split. With
    // room for 10, a text of 12 keeps 7 and the dots.
    return char_count(s) <= fits ? s : s.substr(0, char_offset(s, fits - 3)) + "...";
}

// Text broken at spaces into lines of `width` pixels (a word longer than a line is broken where
// it must be); at most `most` lines, the last abbreviated when more would follow.
std::vector<std::string> wrapped(const std::string& s, int width, size_t most) {
    // At least 4 characters a line, so the text moves on with every pass.
    const size_t fits = static_cast<size_t>(std::max(width / glyph, 4));
    std::vector<std::string> out;
    size_t at = 0;
    while (at < s.size()) {
        while (at < s.size() && s[at] == ' ') ++at;
        // Spaces at the end of the text make no empty line, and an empty text gives no lines at
        // all.
        if (at >= s.size()) break;
        // `most` must be at least 1: with 0 this never matches and the number of lines has no
        // limit.
        if (out.size() + 1 == most) {
            out.push_back(abbreviated(s.substr(at), width));
            break;
        }
        size_t end = at + char_offset(s.substr(at), fits);
        if (end >= s.size()) {
            out.push_back(s.substr(at));
            break;
        }
        // The search starts at the character just past the line, so a word that exactly fills it
        // stays whole. With 10 to a line, "hello world again" gives "hello", "world" and "again".
        // A space found at or before the line's start is no use, and the word is then broken at
        // the full width.
        const size_t space = s.rfind(' ', end);
        if (space != std::string::npos && space > at) end = space;
        out.push_back(s.substr(at, end - at));
        // This may rest on the space itself, which the next pass skips.
        at = end;
    }
    return out;
}

void draw_palette(EditSession& ui, BITMAP* f) {
    rectfill(f, view_w, 0, win_w - 1, view_h - 1, ink(36, 38, 48));
    if (ui.play.active) {
        text_line(f, view_w + 8, 12, "TEST PLAY", ink(255, 230, 0));
        int y = 28;
        for (const std::string& line : wrapped("ESC: back to editing", win_w - view_w - 12, 3)) {
            text_line(f, view_w + 8, y, line, ink(230, 230, 230));
            y += 11;
        }
        // y has moved down with each wrapped line, so the count stays below the hint however many
        // lines that takes.
        text_line(f, view_w + 8, y + 5, abbreviated("deaths: " + std::to_string(ui.play.deaths), win_w - view_w - 12),
                  ink(230, 230, 230));
        return;
    }
    for (int cell = 0; cell < object_kind_count; ++cell) {
        const ObjectKind& kind = object_kinds[cell];
        const int k = kind.type;
        const int y0 = cell * cell_h;
        if (k == ui.place.kind) rectfill(f, view_w + 2, y0 + 2, win_w - 3, y0 + cell_h - 3, ink(70, 80, 130));
        // A kind without a picture still gets its key and name.
        if (BITMAP* pic = kind_sprite(ui.g->sprites, k)) {
            // A larger picture is cropped to its top left part, not scaled, and a smaller one is
            // centred: a width of 32 starts (64 - 32) / 2 = 16 pixels into the column.
            const int w = std::min(pic->w, 64), h = std::min(pic->h, cell_h - 8);
            masked_blit(pic, f, 0, 0, view_w + 6 + (64 - w) / 2, y0 + (cell_h - h) / 2, w, h);
        }
        text_line(f, view_w + 76, y0 + 26, std::string(1, kind.palette_key) + " " + kind.name, ink(240, 240, 240));
    }
    const int c = ink(200, 200, 210);
    const char* const keys[] = {ui.place.grid ? "G grid 8px 0 select" : "G grid off 0 select",
                                "F5 route  T test",
                                "P play the folder",
                                "PgUp PgDn: level",
                                "[ ] sign text",
                                "^S save +Shift: as",
                                "^Z undo  ^Y redo",
                                "^C copy  ^V paste",
                                "^D duplicate"};
    // The loop's 9 is the number of entries in keys and must change with it; the other 9 is the
    // height of a line in pixels.
    for (int k = 0; k < 9; ++k) text_line(f, view_w + 6, object_kind_count * cell_h + 3 + 9 * k, keys[k], c);
}

void draw_status(EditSession& ui, BITMAP* f) {
    rectfill(f, 0, view_h, win_w - 1, win_h - 1, ink(20, 22, 30));
    const std::vector<std::pair<std::string, int>> lines = status_rows(ui);
    // status_rows may return more lines than the area holds, so drawing stops at the last whole
    // row.
    for (size_t k = 0; k < lines.size() && k < status_row_count; ++k)
        text_line(f, 6, view_h + 4 + status_step * static_cast<int>(k), lines[k].first, lines[k].second);
}

}  // namespace editor_ui

using namespace editor_ui;

// Built from the same rows and cut at the same count as draw_status, so the text is what the
// window shows for the same state.
std::vector<std::string> status_lines(const EditSession& s) {
    std::vector<std::string> out;
    for (const auto& line : status_rows(s))
        if (out.size() < status_row_count) out.push_back(line.first);
    return out;
}

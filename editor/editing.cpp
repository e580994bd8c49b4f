// SPDX-License-Identifier: MIT
#include "editor/editing.h"

#include <allegro.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "editor/platform/files.h"
#include "editor/platform/folders.h"
#include "levelkit/levelkit.h"
#include "play/play.h"

namespace {

// Keeps a level as a history of whole states and moves it between memory, its file and a recovery
// file. An edit copies the shown state, changes the copy and commits it, while undo and redo only
// move the index `at`. `saved_at` and `kept_at` are indices into the same history, which is how
// the editor knows whether the shown state is on disk; `none` matches no state. Saving turns the
// state into text, puts the file's comments back, and reads the result again before it replaces
// the old file. Helpers for the grid, for picking objects and for typing a file name work beside
// this.
const size_t none = static_cast<size_t>(-1);
const char* const save_as_hint = "; Ctrl+Shift+S saves it under another name";

// "maps/a.kmp" gives "maps", "a.kmp" gives "." and "/a.kmp" gives "/", so the result is never
// empty for a file name.
std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes a whole file by a rename, so a reader never sees half of it; only its owner reads it.
bool write_whole(const std::string& path, const std::string& text) {
    std::string tmp, why;
    return write_beside(path, text, private_file_permissions(), false, tmp, why) == WRITTEN && replace_with(tmp, path, why);
}

// The start is held once in the level but also copied into each object, which is where open_level
// reads it from. Without this step a new object or a moved start would leave the copies different,
// and the comparison after a save would fail.
void put_start(EditLevel& l) {
    for (object& o : l.objects) {
        o.playerx = l.start_x;
        o.playery = l.start_y;
    }
}

// A change: the new state after the one shown; the states that undo had left behind are gone.
void commit(Editor& e, EditLevel next) {
    put_start(next);
    e.history.resize(e.at + 1);
    // An index into the states just cut off must not survive, since new states will reuse it.
    // Saved at 5, undone to 3, then edited twice: the level is at 5 again, and would pass for the
    // saved one though it differs.
    if (e.saved_at != none && e.saved_at > e.at) e.saved_at = none;
    if (e.kept_at != none && e.kept_at > e.at) e.kept_at = none;
    e.history.push_back(std::move(next));
    e.at = e.history.size() - 1;
}

bool valid(const Editor& e, int index) {
    return index >= 0 && static_cast<size_t>(index) < current(e).objects.size();
}

// The comment lines of a level file: the ones it starts with (its title and description, with
// their blank lines) as the header; then, for each later section, the comments before it (those
// between the keys of a section go with the next one), and last the ones after every section.
// Lines end where the game's reader ends them (\r alone too), so that no old text is taken for
// one long comment.
void read_comments(const std::string& text, std::string& header, std::vector<std::string>& notes) {
    std::string block;
    bool in_header = true;
    // A UTF-8 byte order mark is stepped over; otherwise a '#' right behind it would not be seen
    // as the line's first character, and the header would end there.
    size_t next = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (next < text.size()) {
        const size_t pos = next;
        const size_t end = level_line(text, pos, next);
        size_t stop = pos;  // a NUL ends the line's text, as for the reader
        while (stop < end && text[stop] != '\0') ++stop;
        const std::string line = text.substr(pos, stop - pos);
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        // Blank lines are kept in the header only. Later ones are dropped because level_text puts
        // its own blank line before each section.
        if (i == line.size()) {
            if (in_header) header += "\n";
            continue;
        }
        if (line[i] == '#') {
            (in_header ? header : block) += line + "\n";
            continue;
        }
        // This line adds no note. In a file that starts with [MAIN], notes[0] is therefore what
        // stands before the second section, and level_text writes it back before [object-1].
        if (in_header) {
            in_header = false;  // the first section, or the first line that is no comment
            continue;
        }
        if (line[i] == '[') {
            notes.push_back(block);
            block.clear();
        }
    }
    // Pushed even when empty, so the last note is the text after the final section: a file with
    // [MAIN] and three objects gives four notes.
    notes.push_back(block);
    // Blank lines before the first section are the writer's own to add.
    while (header.size() >= 2 && header.compare(header.size() - 2, 2, "\n\n") == 0) header.pop_back();
    if (header == "\n") header.clear();
}

// A file's whole text, as the game's reader would get it; false when there is none to read.
bool file_text(const std::string& path, std::string& text) {
    return read_whole_file(path.c_str(), max_level_file_bytes, text) == LOAD_OK;
}

// Comparing the whole text is how a session tells its own recovery file from one that another
// session wrote under the same name. An empty path, meaning no recovery file yet, never matches.
bool holds(const std::string& path, const std::string& text) {
    std::string now;
    return !path.empty() && file_text(path, now) && now == text;
}

bool exists(const std::string& path) { return entry_exists(path); }

// Recovery files: the level's own name first, then the same with .2 to .9 for other sessions.
const int recovery_slots = 9;
std::string recovery_slot(const std::string& level_path, int k) {
    return recovery_file(level_path) + (k == 1 ? "" : "." + std::to_string(k));
}

bool same_objects(const std::vector<object>& a, const std::vector<object>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const object& p = a[i];
        const object& q = b[i];
        if (p.x != q.x || p.y != q.y || p.w != q.w || p.h != q.h || p.type != q.type || p.playerx != q.playerx ||
            p.playery != q.playery || p.solid != q.solid || p.text != q.text)
            return false;
    }
    return true;
}

}  // namespace

const EditLevel& current(const Editor& e) { return e.history[e.at]; }

// Written into the shown state without a commit, so selecting is no undo step and does not make
// the level unsaved. Undo and redo bring back the selection stored with the state they reach.
void keep_selection(Editor& e, const std::vector<int>& selection) { e.history[e.at].selection = selection; }

// Compares positions, not contents: undoing back to the saved state makes the level count as saved
// again, while an edit made by hand back to the same content does not.
bool unsaved(const Editor& e) { return e.saved_at != e.at; }

int open_level(Editor& e, const std::string& path, std::string& message) {
    e = Editor{};
    e.path = path;
    const FileFacts there = file_facts(path);
    if (there.folder) {
        e.file_exists = true;
        e.may_overwrite = false;
        message = path + " is a directory, not a level file: it will not be overwritten";
        return OPEN_REFUSED;
    }
    std::vector<object> list;
    const int status = read_level(path, list);
    // The raw text is kept beside the parsed objects. changed_on_disk compares it with the file
    // before a save, and read_comments takes from it what the parsed list does not hold.
    e.had_file = file_text(path, e.had_text);
    if (status == LOAD_NO_FILE) {
        message = "new level " + path + ": the file is written on the first save";
        return OPEN_NEW;
    }
    e.file_exists = true;
    // An empty file fails the reader too, but it has no content a save could lose, so unlike the
    // failures below it does not clear may_overwrite.
    if (status == LOAD_BAD_COUNT && there.plain && there.size == 0) {
        message = path + " is empty: a new level";
        return OPEN_NEW;
    }
    if (status != LOAD_OK) {
        e.may_overwrite = false;
        const std::string why = load_failure(status, path.c_str());
        message = "cannot open " + path + ": " + why + "; an empty level is shown and the file is left as it is";
        return OPEN_REFUSED;
    }
    // Filled in directly and not through commit, so the opened level is the first state and undo
    // cannot go behind it.
    EditLevel& l = e.history[0];
    l.objects = list;
    if (!list.empty()) {
        l.start_x = list[0].playerx;
        l.start_y = list[0].playery;
    }
    read_comments(e.had_text, e.header, e.notes);
    message = "opened " + path + ": " + std::to_string(list.size()) + " objects";
    if (list.empty()) message += " (the game refuses a level without objects)";
    return OPEN_OK;
}

bool place_object(Editor& e, int type, int x, int y) {
    object o;
    if (!new_object(type, x, y, o)) return false;
    EditLevel next = current(e);
    next.objects.push_back(o);
    commit(e, std::move(next));
    return true;
}

bool move_object(Editor& e, int index, int x, int y) {
    if (!valid(e, index)) return false;
    // This refers into e.history, which commit may reallocate, so it must not be used after the
    // commit. An object already at the place asked for gives false and no undo step.
    const object& o = current(e).objects[static_cast<size_t>(index)];
    if (o.x == x && o.y == y) return false;
    EditLevel next = current(e);
    next.objects[static_cast<size_t>(index)].x = x;
    next.objects[static_cast<size_t>(index)].y = y;
    commit(e, std::move(next));
    return true;
}

bool delete_object(Editor& e, int index) {
    if (!valid(e, index)) return false;
    EditLevel next = current(e);
    next.objects.erase(next.objects.begin() + index);
    commit(e, std::move(next));
    return true;
}

bool set_sign_text(Editor& e, int index, int text) {
    if (!valid(e, index) || text < 0 || text >= sign_text_count) return false;
    const object& o = current(e).objects[static_cast<size_t>(index)];
    if (o.type != OBJ_SIGN || o.text == text) return false;
    EditLevel next = current(e);
    next.objects[static_cast<size_t>(index)].text = text;
    commit(e, std::move(next));
    return true;
}

bool move_start(Editor& e, int x, int y) {
    if (current(e).start_x == x && current(e).start_y == y) return false;
    EditLevel next = current(e);
    next.start_x = x;
    next.start_y = y;
    commit(e, std::move(next));
    return true;
}

namespace {

// The indices, valid and each once, in order; empty when one is out of range.
std::vector<int> checked(const Editor& e, std::vector<int> which) {
    // Duplicates must go: shift_objects would move such an object twice, and delete_objects would
    // erase its neighbour as well. {3, 1, 3} becomes {1, 3}. One invalid index empties the list,
    // so the callers change nothing instead of a part.
    std::sort(which.begin(), which.end());
    which.erase(std::unique(which.begin(), which.end()), which.end());
    for (const int i : which)
        if (!valid(e, i)) return {};
    return which;
}

// How far an object may move along one axis and stay inside [0, size) (one larger than the
// level: and still cover part of it); where it is already outside, it may stay as far out.
void room(long long at, long long extent, long long size, long long& lo, long long& hi) {
    // Narrows [lo, hi], the moves allowed so far, by this object's own limits. For size 640, an
    // object 32 wide at 600 may move from -600 to 8. At -10 it gets 0 to 618: not further out, but
    // back in. Both limits always include 0, so standing still is allowed.
    if (extent <= size) {
        lo = std::max(lo, std::min(0LL, -at));
        hi = std::min(hi, std::max(0LL, size - extent - at));
    } else {
        // An object larger than the level keeps at least one pixel in it: 700 wide at 0 in a size
        // of 640, it may move from -699 to 639.
        lo = std::max(lo, std::min(0LL, 1 - at - extent));
        hi = std::min(hi, std::max(0LL, size - 1 - at));
    }
}

}  // namespace

bool shift_objects(EditLevel& l, const std::vector<int>& which, long long dx, long long dy) {
    // The limits of all the objects are combined before anything moves, so the group moves as one
    // and keeps its layout. If one object has 8 pixels of room to the right and another 50, a move
    // of 20 shifts both by 8.
    long long lx = LLONG_MIN, hx = LLONG_MAX, ly = LLONG_MIN, hy = LLONG_MAX;
    for (const int i : which) {
        // Indices are checked in this first pass, so a bad one returns false with the level
        // unchanged.
        if (i < 0 || static_cast<size_t>(i) >= l.objects.size()) return false;
        const object& o = l.objects[static_cast<size_t>(i)];
        room(o.x, std::max(o.w, 0), level_w, lx, hx);
        room(o.y, std::max(o.h, 0), level_h, ly, hy);
    }
    const long long mx = std::clamp<long long>(dx, std::min(lx, 0LL), std::max(hx, 0LL));
    const long long my = std::clamp<long long>(dy, std::min(ly, 0LL), std::max(hy, 0LL));
    if (which.empty() || (mx == 0 && my == 0)) return false;
    for (const int i : which) {
        object& o = l.objects[static_cast<size_t>(i)];
        // The clamped move ends between the object's old place and the level's limits, so the sum
        // fits an int even for a loaded object far outside.
        o.x = static_cast<int>(o.x + mx);
        o.y = static_cast<int>(o.y + my);
    }
    return true;
}

bool move_objects(Editor& e, const std::vector<int>& which, long long dx, long long dy) {
    const std::vector<int> list = checked(e, which);
    EditLevel next = current(e);
    if (list.empty() || !shift_objects(next, list, dx, dy)) return false;
    commit(e, std::move(next));
    return true;
}

bool delete_objects(Editor& e, const std::vector<int>& which) {
    const std::vector<int> list = checked(e, which);
    if (list.empty()) return false;
    EditLevel next = current(e);
    // Erased from the highest index down, since each erase shifts the objects behind it. With {1,
    // 3}, removing 1 first would make index 3 point at what had been object 4.
    for (size_t k = list.size(); k > 0; --k) next.objects.erase(next.objects.begin() + list[k - 1]);
    commit(e, std::move(next));
    return true;
}

bool add_objects(Editor& e, const std::vector<object>& added) {
    if (added.empty()) return false;
    EditLevel next = current(e);
    next.objects.insert(next.objects.end(), added.begin(), added.end());
    commit(e, std::move(next));
    return true;
}

bool undo(Editor& e) {
    if (e.at == 0) return false;
    // Only the index moves. The later states stay for redo until the next commit cuts them off.
    --e.at;
    return true;
}

bool redo(Editor& e) {
    if (e.at + 1 >= e.history.size()) return false;
    ++e.at;
    return true;
}

int snap(int v, bool grid) {
    if (!grid) return v;
    const long long s = grid_step;
    // Rounds to the nearest multiple, halves away from zero. With a step of 8, 11 gives 8, 12
    // gives 16 and -12 gives -16. Negative values are rounded through their positive counterpart
    // because integer division cuts towards zero; the widening comes before the minus sign since
    // -INT_MIN does not fit an int.
    const long long n = v >= 0 ? (v + s / 2) / s : -((-static_cast<long long>(v) + s / 2) / s);
    const long long r = n * s;
    return r > INT_MAX ? INT_MAX - INT_MAX % grid_step : r < INT_MIN ? INT_MIN : static_cast<int>(r);
}

int snap_feet(int y, int h, bool grid) {
    if (!grid) return y;
    // The bottom edge goes on the grid, not the top. With a step of 8, y 10 and height 20 put the
    // feet at 30, which snaps to 32, so y becomes 12.
    const long long feet = snap(sat_add(y, h), true);
    return static_cast<int>(std::clamp<long long>(feet - h, INT_MIN, INT_MAX));
}

// Looks for the solid object below or above the feet whose top is nearest, among those that
// overlap [x, x + w), and returns the y that stands on it. `skip` leaves out the object being
// moved, which could otherwise serve as its own ground. With nothing near enough, y comes back
// unchanged.
int onto_ground(const EditLevel& l, int x, int y, int w, int h, int skip) {
    const long long feet = static_cast<long long>(y) + h;
    long long best = -1, top = 0;
    for (size_t i = 0; i < l.objects.size(); ++i) {
        const object& o = l.objects[i];
        if (static_cast<int>(i) == skip || o.solid != 1 || o.w <= 0 || o.h <= 0) continue;
        if (static_cast<long long>(x) + w <= o.x || x >= box_right(o)) continue;
        const long long gap = std::llabs(feet - o.y);
        // Only tops less than two grid steps away count, and on a tie the earlier object wins.
        // With a step of 8, feet at 100 and tops at 90 and 108, the gaps are 10 and 8, so 108 is
        // taken.
        if (gap >= 2 * grid_step || (best >= 0 && gap >= best)) continue;
        best = gap;
        top = o.y;
    }
    return best < 0 ? y : static_cast<int>(std::clamp<long long>(top - h, INT_MIN, INT_MAX));
}

int object_at(const EditLevel& l, int x, int y) {
    // Searched from the end because later objects count as lying on top. The box excludes its
    // right and bottom edges, so one with no width or height is never hit.
    for (size_t i = l.objects.size(); i > 0; --i) {
        const object& o = l.objects[i - 1];
        // Wide arithmetic: a loaded level may hold any 32-bit box.
        if (x >= o.x && y >= o.y && static_cast<long long>(x) < static_cast<long long>(o.x) + o.w &&
            static_cast<long long>(y) < static_cast<long long>(o.y) + o.h)
            return static_cast<int>(i - 1);
    }
    return -1;
}

// Writes the state in the form the game reads. Notes are matched by position, not by object:
// notes[i] goes before section i + 1, whichever object now stands there.
std::string level_text(const EditLevel& l, const std::string& header, const std::vector<std::string>& notes) {
    std::ostringstream out;
    if (!header.empty()) out << header << "\n";
    out << "[MAIN]\nobjects = " << l.objects.size() << "\nplayerx = " << l.start_x << "\nplayery = " << l.start_y
        << "\n";
    for (size_t i = 0; i < l.objects.size(); ++i) {
        const object& o = l.objects[i];
        out << "\n" << (i < notes.size() ? notes[i] : "") << "[object-" << i + 1 << "]\ntype = " << o.type << "\nx = " << o.x << "\ny = " << o.y << "\nw = " << o.w
            << "\nh = " << o.h << "\nsolid = " << o.solid << "\n";
        // A nonzero text is written for other types too, because save_level compares this field
        // for every object when it reads the file back.
        if (o.type == OBJ_SIGN || o.text != 0) out << "text = " << o.text << "\n";
    }
    std::string rest;
    // Notes beyond the last object are gathered at the end of the file, so comments are not lost
    // when objects are deleted.
    for (size_t i = l.objects.size(); i < notes.size(); ++i) rest += notes[i];
    if (!rest.empty()) out << "\n" << rest;
    return out.str();
}

std::string refusal(const EditLevel& l, const std::string& text) { return reader_refusal(l.objects, text.size()); }

bool changed_on_disk(const Editor& e) {
    std::string now;
    const int status = read_whole_file(e.path.c_str(), max_level_file_bytes, now);
    if (status == LOAD_NO_FILE) return false;  // nothing there to lose
    // Contents are compared, not times, so a rewrite with the same text is no change. A file that
    // has appeared since the level was opened, or that can no longer be read, counts as changed.
    return !e.had_file || status != LOAD_OK || now != e.had_text;
}

// The old file stays as it is until replace_with, and the Editor is updated only after that
// succeeds, so a refusal returns with both unchanged and the reason in `message`.
// `replace_changed` lifts only the check for changes by others, not may_overwrite or the read-only
// check.
bool save_level(Editor& e, std::string& message, bool replace_changed) {
    if (!e.may_overwrite) {
        message = "not saved: " + e.path + " could not be opened as a level, so it is left as it is" + save_as_hint;
        return false;
    }
    if (!replace_changed && changed_on_disk(e)) {
        message = "not saved: " + e.path + " was changed by another editor or program since it was read here" +
                  save_as_hint;
        return false;
    }
    const EditLevel& l = current(e);
    const std::string text = level_text(l, e.header, e.notes);
    const std::string why = refusal(l, text);
    if (!why.empty()) {
        message = "not saved: " + why;
        return false;
    }
    // Through a link to the file it points at, so the link stays a link.
    std::string target = e.path;
    // A new file as any program makes one.
    unsigned mode = new_file_permissions();
    const FileFacts there = file_facts(e.path);
    if (there.exists) {
        if (!there.plain) {
            message = "not saved: " + e.path + " is not a plain file";
            return false;
        }
        // The rename puts a new file in the old one's place, so the old permissions have to be
        // carried over.
        mode = there.permissions;
        // The owner's write bit too: the administrator may write anything, but a file made
        // read-only was made so on purpose.
        if (read_only(mode) || !may_write(e.path)) {
            message = "not saved: " + e.path + " is read-only (" + permissions_text(mode) + ")" + save_as_hint;
            return false;
        }
        const std::string real = real_path(e.path);
        if (!real.empty()) target = real;
    }
    // The player's level folder is made on the first save.
    if (!make_dirs(folder_of(target))) {
        message = "not saved: cannot make the folder " + folder_of(target) + ": " + last_error() + save_as_hint;
        return false;
    }
    std::string tmp, fault;
    const int written = write_beside(target, text, mode, true, tmp, fault);
    if (written != WRITTEN) {
        message = "not saved: " + fault + (written == NOT_MADE ? save_as_hint : "");
        return false;
    }
    // What the game will read, read as the game reads it, before the old file is replaced.
    std::vector<object> back;
    if (read_level(tmp, back) != LOAD_OK || !same_objects(back, l.objects)) {
        // The written copy is thrown away, and the level on disk is still the one from before the
        // save.
        remove_file(tmp);
        message = "not saved: the written level does not read back the same";
        return false;
    }
    if (!replace_with(tmp, target, fault)) {
        message = "not saved: " + fault;
        return false;
    }
    e.saved_at = e.at;
    e.file_exists = true;
    e.had_file = true;
    // The next changed_on_disk compares with this text; with the old one, the editor would take
    // its own save for someone else's change.
    e.had_text = text;
    // The recovery file goes only now that the level itself is in place; removed earlier, a failed
    // save could leave the changes nowhere on disk.
    drop_own_kept(e);
    e.kept_at = none;
    message = "saved " + e.path + " (" + std::to_string(l.objects.size()) + " objects)";
    return true;
}

// Makes each leading part in turn: "a/b/c" tries "a", "a/b" and "a/b/c". Counting from 1 keeps the
// slash of an absolute path from giving an empty name. make_folder has to accept folders that
// exist, since saves pass through here each time.
bool make_dirs(const std::string& dir) {
    for (size_t at = 1; at <= dir.size(); ++at) {
        if (at < dir.size() && dir[at] != '/') continue;
        if (!make_folder(dir.substr(0, at))) return false;
    }
    return file_facts(dir).folder;
}

bool other_file_at(const Editor& e, const std::string& path) {
    const FileFacts there = file_facts(path);
    return there.exists && !there.folder && !same_file(e.path, path);
}

bool save_as(Editor& e, const std::string& path, std::string& message, bool replace) {
    if (path.empty() || path.back() == '/') {
        message = "not saved: the level needs a file name";
        return false;
    }
    const FileFacts there = file_facts(path);
    if (there.exists) {
        std::vector<object> list;
        if (there.folder) {
            message = "not saved: " + path + " is a folder";
            return false;
        }
        // Only an empty file or one that reads as a level may be replaced, and `replace` does not
        // lift this, so a mistyped name does not overwrite some other kind of file.
        const int status = there.size > 0 ? read_level(path, list) : LOAD_OK;
        if (status != LOAD_OK) {
            message = "not saved: " + path + " is a file the game does not read as a level: it is left as it is";
            return false;
        }
        if (!replace && other_file_at(e, path)) {
            message = "not saved: " + path + " is another level (" + std::to_string(list.size()) +
                      " objects); it is replaced only when you say so";
            return false;
        }
    }
    const std::string dir = folder_of(path);
    if (!make_dirs(dir)) {
        message = "not saved: cannot make the folder " + dir + ": " + last_error();
        return false;
    }
    const std::string old_path = e.path;
    const bool old_overwrite = e.may_overwrite, old_exists = e.file_exists;
    // save_level writes to e.path and obeys may_overwrite, so both are switched first and put back
    // if it fails. may_overwrite becomes true because a refusal concerned the file that was
    // opened, and the target has had its own checks above.
    e.path = path;
    e.may_overwrite = true;
    // The changes the old file's recovery held are in the new file once saved.
    if (!save_level(e, message, replace)) {
        e.path = old_path;
        e.may_overwrite = old_overwrite;
        e.file_exists = old_exists;
        return false;
    }
    return true;
}

std::string user_level_dir() { return user_level_folder(); }

bool append_utf8(std::string& s, int c) {
    // Control characters, surrogates and values past the end of Unicode are refused with the
    // string unchanged. The rest is encoded in one to four bytes: 0xE9 takes the two-byte branch
    // and gives C3 A9.
    if (c < 32 || c == 127 || (c >= 0x80 && c < 0xa0) || (c >= 0xd800 && c < 0xe000) || c > 0x10ffff) return false;
    const unsigned u = static_cast<unsigned>(c);
    if (u < 0x80) {
        s += static_cast<char>(u);
    } else if (u < 0x800) {
        s += static_cast<char>(0xc0 | u >> 6);
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else if (u < 0x10000) {
        s += static_cast<char>(0xe0 | u >> 12);
        s += static_cast<char>(0x80 | (u >> 6 & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    } else {
        s += static_cast<char>(0xf0 | u >> 18);
        s += static_cast<char>(0x80 | (u >> 12 & 0x3f));
        s += static_cast<char>(0x80 | (u >> 6 & 0x3f));
        s += static_cast<char>(0x80 | (u & 0x3f));
    }
    return true;
}

namespace {
// Bytes of the form 10xxxxxx continue a UTF-8 character. The cursor functions step over them, so
// an offset does not end up inside a character: in 61 C3 A9, next_char goes 0, 1, 3 and prev_char
// goes 3, 1, 0.
bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xc0) == 0x80; }
}  // namespace

size_t next_char(const std::string& s, size_t at) {
    if (at >= s.size()) return s.size();
    ++at;
    while (at < s.size() && continuation(s[at])) ++at;
    return at;
}

size_t prev_char(const std::string& s, size_t at) {
    if (at == 0) return 0;
    at = std::min(at, s.size()) - 1;
    while (at > 0 && continuation(s[at])) --at;
    return at;
}

size_t char_count(const std::string& s) {
    size_t n = 0;
    for (const char c : s) n += !continuation(c);
    return n;
}

// Turns a count of characters into a byte offset; a count past the end gives the string's size.
size_t char_offset(const std::string& s, size_t n) {
    size_t at = 0;
    for (; n > 0 && at < s.size(); --n) at = next_char(s, at);
    return at;
}

bool edit_name(NameLine& line, int scancode, int character) {
    std::string& t = line.text;
    size_t& at = line.cursor;
    // The text may have been replaced by a shorter one since the last key, and erase and insert
    // throw on a position past the end.
    at = std::min(at, t.size());
    if (scancode == KEY_LEFT) {
        at = prev_char(t, at);
    } else if (scancode == KEY_RIGHT) {
        at = next_char(t, at);
    } else if (scancode == KEY_HOME) {
        at = 0;
    } else if (scancode == KEY_END) {
        at = t.size();
    } else if (scancode == KEY_BACKSPACE) {
        const size_t from = prev_char(t, at);
        t.erase(from, at - from);
        at = from;
    } else if (scancode == KEY_DEL || scancode == KEY_DEL_PAD) {
        t.erase(at, next_char(t, at) - at);
    } else {
        std::string typed;
        // Keys such as Enter and Escape carry control codes, which append_utf8 refuses; false
        // tells the caller that the line did not use the key.
        if (!append_utf8(typed, character)) return false;
        t.insert(at, typed);
        at += typed.size();
    }
    return true;
}

std::string proposed_name(const Editor& e) {
    std::string name = base_name(e.path);
    if (name.empty()) name = "Level1.kmp";
    if (!e.may_overwrite) {
        const size_t dot = name.rfind('.');
        // A level that could not be opened gets a different name, so the proposal is not the file
        // being protected: "a.kmp" becomes "a-edited.kmp". A name whose only dot comes first is
        // kept whole before the ending.
        name = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot)) + "-edited.kmp";
    }
    const std::string dir = folder_of(e.path);
    // A bare name stays bare instead of gaining "./". When the level's folder cannot be written,
    // the proposal moves to the player's own level folder.
    if (may_write(dir)) return dir == "." && e.path.find('/') == std::string::npos ? name : dir + "/" + name;
    return user_level_dir() + "/" + name;
}

std::string recovery_file(const std::string& level_path) {
    // Named after the level's whole path, so two levels of the same name keep apart.
    std::string full = level_path;
    // The folder is resolved, not the file, which may not exist yet. A relative and an absolute
    // path to the same level thus lead to one recovery name.
    const std::string real = real_path(folder_of(level_path));
    if (!real.empty()) full = real + "/" + base_name(level_path);
    std::string name;
    for (const char c : full) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_') {
            name += c;
        } else {
            char hex[4];
            // "/a/b c.kmp" becomes "%2Fa%2Fb%20c.kmp". The percent sign is escaped as well, so two
            // different paths cannot give the same name here.
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            name += hex;
        }
    }
    // Long names are cut to their last 180 characters behind a hash of the full path, which tells
    // apart paths with the same ending. That leaves space for the slot's suffix within usual file
    // name limits.
    if (name.size() > 200) {
        char hash[20];
        std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(full));
        name = std::string(hash) + "-" + name.substr(name.size() - 180);
    }
    return recovery_folder() + "/" + name;
}

// True means nothing is left to do: the changes are kept, or there are none worth keeping. False
// means that all nine slots are taken or the write failed, and the kept_ fields then stay as they
// were.
bool keep_unsaved(Editor& e) {
    if (!unsaved(e)) {
        drop_own_kept(e);
        e.kept_at = none;
        return true;
    }
    // An empty level is nothing the game reads, and nothing worth offering back.
    if (current(e).objects.empty() || kept_now(e)) return true;
    // Its own file again, unless another session keeps its changes there now; else a free one.
    std::string file = e.kept_file;
    if (file.empty() || (exists(file) && !holds(file, e.kept_text))) {
        file.clear();
        for (int k = 1; k <= recovery_slots && file.empty(); ++k)
            if (!exists(recovery_slot(e.path, k))) file = recovery_slot(e.path, k);
        if (file.empty()) return false;
    }
    const std::string text = level_text(current(e), e.header, e.notes);
    if (!make_dirs(folder_of(file)) || !write_whole(file, text)) return false;
    e.kept_file = file;
    e.kept_text = text;
    e.kept_at = e.at;
    return true;
}

// Needs both the same state and a file that still holds its text, so a recovery file deleted or
// altered from outside is written again by the next keep_unsaved.
bool kept_now(const Editor& e) { return e.kept_at == e.at && holds(e.kept_file, e.kept_text); }

std::string kept_file_name(const Editor& e) { return e.kept_file.empty() ? recovery_file(e.path) : e.kept_file; }

// Deletes the file only while it holds what this session wrote; another session may have taken the
// name since. The record is forgotten either way, and callers reset kept_at themselves.
void drop_own_kept(Editor& e) {
    if (holds(e.kept_file, e.kept_text)) remove_file(e.kept_file);
    e.kept_file.clear();
    e.kept_text.clear();
}

// Takes the first slot that reads as a level with objects, in slot order and not by age; damaged
// or empty ones are passed over. The outputs are written only on success.
bool kept_level(const std::string& level_path, EditLevel& out, long long& when, std::string* file) {
    for (int k = 1; k <= recovery_slots; ++k) {
        const std::string name = recovery_slot(level_path, k);
        const FileFacts facts = file_facts(name);
        std::vector<object> list;
        if (!facts.exists || read_level(name, list) != LOAD_OK || list.empty()) continue;
        out = EditLevel{};
        out.objects = list;
        out.start_x = list[0].playerx;
        out.start_y = list[0].playery;
        when = facts.modified;
        if (file != nullptr) *file = name;
        return true;
    }
    return false;
}

// Makes a found recovery file this session's own, so later changes go to the same file and a save
// removes it. The state shown now is recorded as the one the file holds, so the kept level has to
// be in place before this call.
void adopt_kept(Editor& e, const std::string& file) {
    e.kept_file = file;
    e.kept_at = file_text(file, e.kept_text) ? e.at : none;
}

void drop_kept_file(const std::string& file) { remove_file(file); }

bool file_holds(const std::string& path, const std::string& text) { return holds(path, text); }

std::string text_of(const std::string& path) {
    std::string text;
    // A file that cannot be read and an empty one both give an empty string.
    return file_text(path, text) ? text : "";
}

// Goes through commit, so undo returns to the level that was replaced.
void replace_level(Editor& e, const EditLevel& l) { commit(e, l); }

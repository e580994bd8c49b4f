// SPDX-License-Identifier: MIT
// The kinds of object and the rules every level keeps, beside the reader that reads them.

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "map/file_open.h"
#include "map/map.h"

// Holds the table of object kinds and judges levels by it, keeping no state between calls. kind_of
// looks the table up for the layout and overlap checks, for naming an object and for making a new
// one. Whether a file can be played is asked of load_map itself, and its status is then put into
// words. The layout and route checks work on a bare object list and take the start from its first
// object, since load_map writes the same start into each.
const ObjectKind object_kinds[object_kind_count] = {
    {OBJ_CRATE, "crate", "wood_crate", 32, 32, 1, false, '1'},
    {OBJ_GROUND, "ground", "dirt_ground", 64, 32, 1, false, '2'},
    {OBJ_KEY, "key", "gold_key", 24, 16, 0, true, '3'},
    {OBJ_PLATFORM, "platform", "grass_platform", 64, 16, 1, false, '4'},
    {OBJ_GOAL, "door", "goal.bmp", 32, 48, 0, true, '5'},
    {OBJ_ROBOT, "robot", "robot_standr", 45, 36, 0, true, '6'},
    {OBJ_SIGN, "sign", "sign.bmp", 32, 32, 0, true, '7'},
};

const ObjectKind* kind_of(int type) {
    // Searched by type and not indexed, because a level file may give any 32-bit number as a type.
    for (const ObjectKind& k : object_kinds)
        if (k.type == type) return &k;
    return nullptr;
}

// The first reason found is the one returned. Both limits are inclusive: 1000 objects pass, 1001
// do not.
std::string reader_refusal(const std::vector<object>& list, size_t bytes) {
    if (list.empty()) return "a level needs at least one object: the game refuses an empty one";
    if (list.size() > static_cast<size_t>(max_level_objects))
        return std::to_string(list.size()) + " objects: the game reads at most " + std::to_string(max_level_objects);
    if (bytes > static_cast<size_t>(max_level_file_bytes))
        return std::to_string(bytes) + " bytes: the game reads at most " + std::to_string(max_level_file_bytes) +
               " bytes";
    // The reader stops at the first object of type -1: the ones after it would be lost.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].type == -1) return "object-" + std::to_string(i + 1) + " has type -1, which ends the list";
    return "";
}

// LOAD_NO_FILE stands for a folder as well as a missing file, so the path is looked at again to
// tell them apart. The words therefore describe what is there now, which may differ from what the
// load met.
std::string load_failure(int status, const char* filename) {
    switch (status) {
        case LOAD_NO_FILE:
            return path_kind(filename) == PATH_FOLDER ? "it is a folder, not a file" : "there is no such file";
        case LOAD_UNREADABLE:
            return path_kind(filename) == PATH_OTHER ? "it is not a plain file"
                                                                    : "it cannot be read (permissions?)";
        case LOAD_BAD_COUNT: return "it is not a level file ([MAIN] has no objects count of 0 or more)";
        case LOAD_TOO_LARGE:
            return "it is too large for the game (over " + std::to_string(max_level_file_bytes / (1024 * 1024)) +
                   " MiB or " + std::to_string(max_level_objects) + " objects)";
        default: return "the game's reader refuses it (" + std::to_string(status) + ")";
    }
}

std::string level_file_refusal(const char* filename) {
    MAP map;
    const int status = load_map(map, filename);
    // load_map also succeeds when object-1 has no type, which leaves the list empty; that case is
    // caught below.
    if (status != LOAD_OK) return load_failure(status, filename);
    // The file was read whole, so its size is within the reader's limit.
    return map.object_list.empty() ? reader_refusal(map.object_list, 0) : "";
}

int copy_checked_level(const char* from, const char* to, std::string& why) {
    std::string text;
    const int status = read_whole_file(from, max_level_file_bytes, text);
    if (status != LOAD_OK) {
        why = load_failure(status, from);
        return COPY_REFUSED;
    }
    // Written from the bytes already in memory, so `from` is read just once.
    if (!write_new_file(to, text)) {
        why = std::strerror(errno);
        return COPY_NOT_WRITTEN;
    }
    // The copy is loaded back from disk, so the verdict is on what was really written. A copy that
    // fails is removed, and `why` keeps the reason.
    why = level_file_refusal(to);
    if (why.empty()) return COPY_PLAYABLE;
    remove_written_file(to);
    return COPY_REFUSED;
}

namespace {

// Strict comparisons: boxes that only touch do not overlap. A box 24 wide at x 0 ends at 24 and is
// clear of one starting at 24, whereas box_check in play counts touching as a hit.
bool overlaps(long long ax, long long ay, long long aw, long long ah, const object& b) {
    return ax < box_right(b) && b.x < ax + aw && ay < box_bottom(b) && b.y < ay + ah;
}

// o is solid and the fly's box at the level's start lies partly in it.
bool holds_start(const std::vector<object>& list, const object& o) {
    // Reads list[0], so the list must not be empty; both callers return early on an empty one.
    return o.solid == 1 && overlaps(list[0].playerx, list[0].playery, fly_size, fly_size, o);
}

}  // namespace

// `i` counts from 0 and the name from 1, as the sections of the file do: index 0 is object-1.
std::string describe(const object& o, size_t i) {
    const ObjectKind* k = kind_of(o.type);
    return "object-" + std::to_string(i + 1) + " (" + (k != nullptr ? k->name : "type " + std::to_string(o.type)) +
           " at " + std::to_string(o.x) + "," + std::to_string(o.y) + ")";
}

std::vector<Finding> check_layout(const std::vector<object>& list) {
    std::vector<Finding> r;
    auto error = [&r](int i, const std::string& text) { r.push_back(Finding{i, text}); };
    if (list.empty()) {
        error(-1, "no objects");
        return r;
    }
    int keys = 0, doors = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        const int at = static_cast<int>(i);
        const ObjectKind* p = kind_of(o.type);
        if (p == nullptr) {
            error(at, describe(o, i) + ": unknown type");
            // With no kind there is nothing to compare with, so the object's other checks are
            // skipped.
            continue;
        }
        if (o.w != p->w || o.h != p->h)
            error(at, describe(o, i) + ": box " + std::to_string(o.w) + "x" + std::to_string(o.h) + ", picture " +
                          std::to_string(p->w) + "x" + std::to_string(p->h));
        // The far edge may lie on the border itself: a tile 64 wide at x 576 ends at 640 and
        // passes.
        if (o.x < 0 || o.y < 0 || box_right(o) > 640 || box_bottom(o) > 480) error(at, describe(o, i) + ": off screen");
        const bool acts = p->acts;
        // Solid means exactly 1, as in object_pass: a crate with solid 2 is reported as not solid.
        if (acts && o.solid == 1) error(at, describe(o, i) + ": solid, so it never acts on the fly");
        if (!acts && o.solid != 1) error(at, describe(o, i) + ": not solid, an obstacle the fly passes through");
        if (o.type == OBJ_KEY) ++keys;
        if (o.type == OBJ_GOAL) ++doors;
        if (o.type == OBJ_SIGN) {
            if (o.text < 0 || o.text >= sign_text_count) error(at, describe(o, i) + ": no such sign text");
            // A box opened in the air stops the fly; it must come down still touching the sign.
            long long covered = 0;
            // The stretch of floor the fly may need. A sign 32 wide at x 100 gives 75 to 156,
            // which is 81 pixels, the sum tested below.
            const long long from = static_cast<long long>(o.x) - fly_size - 1, to = box_right(o) + fly_size;
            for (const object& s : list)
                if (s.solid == 1 && s.y == box_bottom(o) && s.x < to && from < box_right(s))
                    covered += std::min(box_right(s), to) - std::max<long long>(s.x, from);
            // Ground tiles at x 64 and 128, each 64 wide, add 53 and 28 to the 81 needed in that
            // example, and pass.
            if (covered < static_cast<long long>(o.w) + 2 * fly_size + 1)
                error(at, describe(o, i) + ": not on ground wide enough to read it from both sides");
        }
    }
    if (keys != 1) error(-1, std::to_string(keys) + " keys, one wanted");
    if (doors != 1) error(-1, std::to_string(doors) + " doors, one wanted");

    const long long sx = list[0].playerx, sy = list[0].playery;
    if (sx < 0 || sy < 0 || sx + fly_size > 640 || sy + fly_size > 480) error(-1, "start off screen");
    bool below = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        if (o.solid != 1) continue;
        if (holds_start(list, o)) error(static_cast<int>(i), "start inside " + describe(o, i));
        // Ground counts at any depth, if its top is at or below the fly's feet and it shares a
        // pixel column with the fly. For a start at x 100 it must reach into 100 to 124.
        if (o.y >= sy + fly_size && o.x < sx + fly_size && sx < box_right(o)) below = true;
    }
    if (!below) error(-1, "no solid ground below the start");
    return r;
}

// `proven` is set on every path, and is false when the answer is "".
std::string route_by_rule(const std::vector<object>& list, bool& proven) {
    proven = true;
    if (list.empty()) return "the level has no objects";
    auto has = [&list](int type) {
        return std::any_of(list.begin(), list.end(), [type](const object& o) { return o.type == type; });
    };
    // The door opens only to a fly that carries the key.
    if (!has(OBJ_KEY)) return "the level has no key";
    if (!has(OBJ_GOAL)) return "the level has no door";
    proven = false;
    for (size_t i = 0; i < list.size(); ++i)
        if (holds_start(list, list[i])) return "the start is inside " + describe(list[i], i);
    return "";
}

std::vector<Finding> overlap_findings(const std::vector<object>& list) {
    std::vector<Finding> r;
    for (size_t i = 0; i < list.size(); ++i) {
        const object& a = list[i];
        const ObjectKind* k = kind_of(a.type);
        if (k == nullptr || !k->acts) continue;
        for (size_t j = 0; j < list.size(); ++j) {
            // An object that is itself solid would overlap its own box, so it is not compared with
            // itself.
            if (j == i || list[j].solid != 1 || !overlaps(a.x, a.y, a.w, a.h, list[j])) continue;
            r.push_back(Finding{static_cast<int>(i), describe(a, i) + ": overlaps " + describe(list[j], j) + ", solid"});
            // One finding for each object: the first solid box in list order is named.
            break;
        }
    }
    return r;
}

bool new_object(int type, int x, int y, object& out) {
    const ObjectKind* k = kind_of(type);
    if (k == nullptr) return false;
    // Cleared first, so the start, the sign text and the sprite are at their defaults whatever
    // `out` held. On an unknown type `out` is left as it was.
    out = object{};
    out.type = type;
    out.x = x;
    out.y = y;
    out.w = k->w;
    out.h = k->h;
    out.solid = k->solid;
    return true;
}

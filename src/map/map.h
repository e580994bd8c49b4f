// SPDX-License-Identifier: MIT
// Levels: the object record, the MAP that holds a level, and the level file reader.
#pragma once

#include <string>
#include <vector>

struct BITMAP;

enum {
    OBJ_CRATE = 1,
    OBJ_GROUND = 2,
    OBJ_KEY = 3,
    OBJ_PLATFORM = 4,
    OBJ_GOAL = 5,
    OBJ_ROBOT = 6,
    OBJ_SIGN = 7
};

// What each kind of object is, written once: the game's loader gives an object its kind's picture,
// the level rules and the editor read the rest, and the picture generator checks the pictures'
// sizes against it.
struct ObjectKind {
    int type;
    const char* name;     // as findings and the editor's palette name it
    const char* picture;  // the picture it is drawn with: an archive name or a bitmap file
    int w, h;             // that picture's size, and so the box of a new object
    int solid;            // a new object's solidity: what the fly stands on is solid
    bool acts;            // taken, passed, read or deadly: it acts on the fly, so it must not be solid
    char palette_key;     // the editor's key for it
};
const int object_kind_count = 7;
extern const ObjectKind object_kinds[object_kind_count];
// The kind of a type, or null for a type no kind has.
const ObjectKind* kind_of(int type);

// The fly's box, every pose (its pictures' size).
const int fly_size = 24;
// The texts a sign may show, by its `text` index.
const int sign_text_count = 8;

// One thing of a level. The box x, y, w, h is its collision box and places its picture.
struct object {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int type = 0;
    int playerx = 0;
    int playery = 0;
    int solid = 0;
    int text = 0;
    BITMAP* sprite = nullptr;  // borrowed from the sprite set
};

// A new object of a kind at x, y: its picture's box and the kind's usual solidity. False for a
// type no kind has.
bool new_object(int type, int x, int y, object& out);

// A box's far edges, wide: a level file may hold any 32-bit box.
inline long long box_right(const object& o) { return static_cast<long long>(o.x) + o.w; }
inline long long box_bottom(const object& o) { return static_cast<long long>(o.y) + o.h; }

// One level. Filled only by load_map; never copied.
class MAP {
public:
    MAP();
    ~MAP();
    MAP(const MAP&) = delete;
    MAP& operator=(const MAP&) = delete;

    std::vector<object> object_list;
};

enum {
    LOAD_OK = 0,
    LOAD_NO_FILE = -1,     // no file of that name (a directory is none either)
    LOAD_BAD_COUNT = -2,   // MAIN's objects is missing, empty or negative
    LOAD_UNREADABLE = -3,  // there is a file but it cannot be read (permissions, not a plain file)
    LOAD_TOO_LARGE = -4    // more bytes or more objects than a level may hold
};

// What a level may hold. Every tick tests each robot against every object, so the object count
// bounds the time of a tick; a level this long still plays well within one tick's time.
const int max_level_objects = 1000;
const long max_level_file_bytes = 4L * 1024 * 1024;

// Why the game's reader would refuse a level of these objects written as `bytes` bytes, or "".
std::string reader_refusal(const std::vector<object>& list, size_t bytes);

// A failure of load_map on `filename` in words: what is wrong with the file.
std::string load_failure(int status, const char* filename);

// Why the game could not play the level file `filename` (its reader refuses it, or it holds no
// object), or "" when it can. The game's launcher asks this of a folder's levels before playing.
std::string level_file_refusal(const char* filename);

// A level copied as the game's reader reads it to the new file `to`, and the copy checked: the
// game then plays exactly what passed, whatever becomes of the original meanwhile. What the
// checking programs (the level checker, the play of a folder) ask of each player's level.
enum { COPY_PLAYABLE = 0, COPY_REFUSED = 1, COPY_NOT_WRITTEN = 2 };
// COPY_REFUSED (no copy left) and COPY_NOT_WRITTEN with the reason in `why`.
int copy_checked_level(const char* from, const char* to, std::string& why);

// One thing a level rule found wrong; `object` is the list position concerned, or -1 for the
// whole level.
struct Finding {
    int object = -1;
    std::string text;
};

// "object-N (kind at x,y)", as the findings name objects.
std::string describe(const object& o, size_t i);

// What a level keeps before anything moves: known kinds with their pictures' boxes, on screen,
// solid only where nothing acts on the fly, one key and one door, readable signs, a start on
// solid ground.
std::vector<Finding> check_layout(const std::vector<object>& list);

// What the rules alone tell of a route through the level, with no search: "" when only a search
// can tell; otherwise why there is none to seek. `proven`: no way can win (no key, or no door),
// not merely a level to mend first (the start inside a solid object).
std::string route_by_rule(const std::vector<object>& list, bool& proven);

// Things that act on the fly (keys, doors, signs, robots) placed inside something solid: the fly
// cannot reach them from the side, and a robot is thrown out of it. Ground tiles overlapping one
// another, and a key in a robot's way, are left alone: levels use both. The editor adds these to
// the layout's findings.
std::vector<Finding> overlap_findings(const std::vector<object>& list);

// Reads a whole regular file of at most max_bytes into text, without waiting on a FIFO or reading
// a device. Returns LOAD_OK, LOAD_NO_FILE, LOAD_UNREADABLE or LOAD_TOO_LARGE.
int read_whole_file(const char* filename, long max_bytes, std::string& text);

// The line of a level file's text that starts at `pos`: returns where its text ends (at its line
// end or the text's end) and sets `next` to where the following line starts. Lines end at \n,
// \r, \r\n or \n\r, as the library's configuration reader has them.
size_t level_line(const std::string& text, size_t pos, size_t& next);

// Appends the objects of a level file to map; on failure map is unchanged. Shows no message.
// Reads the file once, as the library's configuration reader would (see map.cpp), but without
// touching the reader's state.
int load_map(MAP& map, const char* filename);

// Reads an integer value of the library's current configuration: automatic base, sign, leading blanks,
// stop at the first non-digit, and values beyond the 32-bit range held at its nearest end.
// A missing key or an empty value gives def.
int read_config_int(const char* section, const char* name, int def);

// The same conversion on a bare value text.
int parse_level_int(const char* text);

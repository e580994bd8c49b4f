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

// Reads a whole regular file of at most max_bytes into text, without waiting on a FIFO or reading
// a device. Returns LOAD_OK, LOAD_NO_FILE, LOAD_UNREADABLE or LOAD_TOO_LARGE.
int read_whole_file(const char* filename, long max_bytes, std::string& text);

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

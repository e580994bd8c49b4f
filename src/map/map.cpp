#include "map/map.h"

#include <allegro.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

MAP::MAP() = default;
MAP::~MAP() = default;

int parse_level_int(const char* text) {
    // strtol works in a 64-bit long here and saturates there; hold the result to 32 bits.
    errno = 0;
    long v = std::strtol(text, nullptr, 0);
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return static_cast<int>(v);
}

int read_config_int(const char* section, const char* name, int def) {
    const char* s = get_config_string(section, name, nullptr);
    if (s == nullptr || *s == '\0') return def;
    return parse_level_int(s);
}

int load_map(MAP& map, const char* filename) {
    if (!exists(filename)) return LOAD_NO_FILE;

    push_config_state();
    set_config_file(filename);

    const int objects = read_config_int("MAIN", "objects", -1);
    if (objects < 0) {
        pop_config_state();
        return LOAD_BAD_COUNT;
    }
    const int playerx = read_config_int("MAIN", "playerx", -1);
    const int playery = read_config_int("MAIN", "playery", -1);

    // Sections object-1 to object-(objects + 1); a missing or -1 type ends the list.
    for (long long i = 0; i <= objects; ++i) {
        const std::string section = "object-" + std::to_string(i + 1);
        const char* sec = section.c_str();
        object o;
        o.type = read_config_int(sec, "type", -1);
        if (o.type == -1) break;
        o.x = read_config_int(sec, "x", -1);
        o.y = read_config_int(sec, "y", -1);
        o.h = read_config_int(sec, "h", -1);
        o.w = read_config_int(sec, "w", -1);
        o.solid = read_config_int(sec, "solid", 0);
        o.playerx = playerx;
        o.playery = playery;
        o.text = read_config_int(sec, "text", 0);
        map.object_list.push_back(o);
    }

    pop_config_state();
    return LOAD_OK;
}

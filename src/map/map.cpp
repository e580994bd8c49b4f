// SPDX-License-Identifier: MIT
#include "map/map.h"

#include <allegro.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "map/file_open.h"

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

// A directory is no file, as for the library's exists(); a FIFO or a device is refused before it
// can block or never end.
int read_whole_file(const char* filename, long max_bytes, std::string& text) {
    const PathKind kind = path_kind(filename);
    if (kind == PATH_NOTHING || kind == PATH_FOLDER) return LOAD_NO_FILE;
    if (kind != PATH_PLAIN) return LOAD_UNREADABLE;
    const int fd = open_for_reading(filename);
    if (fd < 0) return LOAD_UNREADABLE;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return LOAD_UNREADABLE;
    }
    if (st.st_size > max_bytes) {
        close(fd);
        return LOAD_TOO_LARGE;
    }
    text.clear();
    text.reserve(static_cast<size_t>(st.st_size));  // one block of the file's size, not a doubling series
    char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            close(fd);
            return LOAD_UNREADABLE;
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // The file may have grown since it was measured.
        if (text.size() > static_cast<size_t>(max_bytes)) {
            close(fd);
            return LOAD_TOO_LARGE;
        }
    }
    close(fd);
    return LOAD_OK;
}

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n'; }

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The values of a level file, looked up as the library's configuration reader looks them up:
// section and key names without regard to case, the first entry of a name in any block of a
// section wins. Built in one pass, so a level of many objects reads in linear time (the library's
// reader searches its whole list for every value).
class LevelText {
public:
    explicit LevelText(const std::string& text) {
        // A byte-order mark is no part of the text.
        size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
        std::string section;  // lower case, in brackets; entries before any header belong to none
        while (pos < text.size()) {
            size_t next = 0;
            const size_t end = level_line(text, pos, next);
            // A NUL ends a line's text; looked for within the line only, so the time stays linear.
            size_t stop = pos;
            while (stop < end && text[stop] != '\0') ++stop;
            read_line(text, pos, stop, section);
            pos = next;
        }
    }

    // The value text, or null when the key is missing or its value empty.
    const char* find(const char* section, const char* name) const {
        const auto it = values_.find(key_of("[" + lower(section) + "]", lower(name)));
        if (it == values_.end() || it->second.empty()) return nullptr;
        return it->second.c_str();
    }

    int get_int(const char* section, const char* name, int def) const {
        const char* s = find(section, name);
        return s == nullptr ? def : parse_level_int(s);
    }

private:
    static std::string key_of(const std::string& section, const std::string& name) {
        return section + '\n' + name;  // no name holds a line end
    }

    // One line: blank or # comment; else a name up to a blank, '=' or '#', then blanks and '=', then
    // the value without its trailing blanks. A name in brackets starts a section.
    void read_line(const std::string& text, size_t i, size_t stop, std::string& section) {
        while (i < stop && blank(text[i])) ++i;
        if (i == stop || text[i] == '#') return;
        const size_t name_start = i;
        while (i < stop && !blank(text[i]) && text[i] != '=' && text[i] != '#') ++i;
        std::string name = lower(text.substr(name_start, i - name_start));
        while (i < stop && (blank(text[i]) || text[i] == '=')) ++i;
        size_t value_end = stop;
        while (value_end > i && blank(text[value_end - 1])) --value_end;
        if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
            section = name;
            return;
        }
        if (section.empty()) return;
        values_.emplace(key_of(section, name), text.substr(i, value_end - i));
    }

    std::unordered_map<std::string, std::string> values_;
};

}  // namespace

size_t level_line(const std::string& text, size_t pos, size_t& next) {
    size_t end = pos;
    while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
    const bool pair = end + 1 < text.size() && text[end] != text[end + 1] && (text[end + 1] == '\n' || text[end + 1] == '\r');
    next = end + (pair ? 2 : 1);
    return end;
}

int load_map(MAP& map, const char* filename) {
    std::string text;
    const int read = read_whole_file(filename, max_level_file_bytes, text);
    if (read != LOAD_OK) return read;
    const LevelText level(text);

    const int objects = level.get_int("MAIN", "objects", -1);
    if (objects < 0) return LOAD_BAD_COUNT;
    const int playerx = level.get_int("MAIN", "playerx", -1);
    const int playery = level.get_int("MAIN", "playery", -1);

    // Sections object-1 to object-(objects + 1); a missing or -1 type ends the list.
    std::vector<object> read_objects;
    for (long long i = 0; i <= objects; ++i) {
        const std::string section = "object-" + std::to_string(i + 1);
        const char* sec = section.c_str();
        object o;
        o.type = level.get_int(sec, "type", -1);
        if (o.type == -1) break;
        if (read_objects.size() >= static_cast<size_t>(max_level_objects)) return LOAD_TOO_LARGE;
        o.x = level.get_int(sec, "x", -1);
        o.y = level.get_int(sec, "y", -1);
        o.h = level.get_int(sec, "h", -1);
        o.w = level.get_int(sec, "w", -1);
        o.solid = level.get_int(sec, "solid", 0);
        o.playerx = playerx;
        o.playery = playery;
        o.text = level.get_int(sec, "text", 0);
        read_objects.push_back(o);
    }
    map.object_list.insert(map.object_list.end(), read_objects.begin(), read_objects.end());
    return LOAD_OK;
}

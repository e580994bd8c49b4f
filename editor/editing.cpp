// SPDX-License-Identifier: MIT
#include "editor/editing.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "levelkit/levelkit.h"
#include "play/play.h"

namespace {

const size_t none = static_cast<size_t>(-1);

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
    if (e.saved_at != none && e.saved_at > e.at) e.saved_at = none;
    e.history.push_back(std::move(next));
    e.at = e.history.size() - 1;
}

bool valid(const Editor& e, int index) {
    return index >= 0 && static_cast<size_t>(index) < current(e).objects.size();
}

// The comment and blank lines a level file starts with: its title and description.
std::string leading_comments(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line, out;
    while (std::getline(in, line)) {
        size_t i = 0;
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i < line.size() && line[i] != '#') break;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += line + "\n";
    }
    // Blank lines before the first section are the writer's own to add.
    while (out.size() >= 2 && out.compare(out.size() - 2, 2, "\n\n") == 0) out.pop_back();
    if (out == "\n") out.clear();
    return out;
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

bool write_all(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

const EditLevel& current(const Editor& e) { return e.history[e.at]; }

bool unsaved(const Editor& e) { return e.saved_at != e.at; }

int open_level(Editor& e, const std::string& path, std::string& message) {
    e = Editor{};
    e.path = path;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        e.file_exists = true;
        e.may_overwrite = false;
        message = path + " is a directory, not a level file: it will not be overwritten";
        return OPEN_REFUSED;
    }
    std::vector<object> list;
    const int status = read_level(path, list);
    if (status == LOAD_NO_FILE) {
        message = "new level " + path + ": the file is written on the first save";
        return OPEN_NEW;
    }
    e.file_exists = true;
    if (status == LOAD_BAD_COUNT && exists && S_ISREG(st.st_mode) && st.st_size == 0) {
        message = path + " is empty: a new level";
        return OPEN_NEW;
    }
    if (status != LOAD_OK) {
        e.may_overwrite = false;
        std::string why;
        switch (status) {
            case LOAD_UNREADABLE:
                why = exists && !S_ISREG(st.st_mode) ? "it is not a plain file" : "it cannot be read (permissions?)";
                break;
            case LOAD_BAD_COUNT: why = "it is not a level file ([MAIN] has no objects count of 0 or more)"; break;
            case LOAD_TOO_LARGE:
                why = "it is too large for the game (over " + std::to_string(max_level_file_bytes / (1024 * 1024)) +
                      " MiB or " + std::to_string(max_level_objects) + " objects)";
                break;
            default: why = "the game's reader refuses it (" + std::to_string(status) + ")"; break;
        }
        message = "cannot open " + path + ": " + why + "; an empty level is shown and the file is left as it is";
        return OPEN_REFUSED;
    }
    EditLevel& l = e.history[0];
    l.objects = list;
    if (!list.empty()) {
        l.start_x = list[0].playerx;
        l.start_y = list[0].playery;
    }
    e.header = leading_comments(path);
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

bool undo(Editor& e) {
    if (e.at == 0) return false;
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
    const long long n = v >= 0 ? (v + s / 2) / s : -((-static_cast<long long>(v) + s / 2) / s);
    const long long r = n * s;
    return r > INT_MAX ? INT_MAX - INT_MAX % grid_step : r < INT_MIN ? INT_MIN : static_cast<int>(r);
}

int object_at(const EditLevel& l, int x, int y) {
    for (size_t i = l.objects.size(); i > 0; --i) {
        const object& o = l.objects[i - 1];
        // Wide arithmetic: a loaded level may hold any 32-bit box.
        if (x >= o.x && y >= o.y && static_cast<long long>(x) < static_cast<long long>(o.x) + o.w &&
            static_cast<long long>(y) < static_cast<long long>(o.y) + o.h)
            return static_cast<int>(i - 1);
    }
    return -1;
}

std::string level_text(const EditLevel& l, const std::string& header) {
    std::ostringstream out;
    if (!header.empty()) out << header << "\n";
    out << "[MAIN]\nobjects = " << l.objects.size() << "\nplayerx = " << l.start_x << "\nplayery = " << l.start_y
        << "\n";
    for (size_t i = 0; i < l.objects.size(); ++i) {
        const object& o = l.objects[i];
        out << "\n[object-" << i + 1 << "]\ntype = " << o.type << "\nx = " << o.x << "\ny = " << o.y << "\nw = " << o.w
            << "\nh = " << o.h << "\nsolid = " << o.solid << "\n";
        if (o.type == OBJ_SIGN || o.text != 0) out << "text = " << o.text << "\n";
    }
    return out.str();
}

std::string refusal(const EditLevel& l, const std::string& text) { return reader_refusal(l.objects, text.size()); }

bool save_level(Editor& e, std::string& message) {
    if (!e.may_overwrite) {
        message = "not saved: " + e.path + " could not be opened as a level, so it is left as it is";
        return false;
    }
    const EditLevel& l = current(e);
    const std::string text = level_text(l, e.header);
    const std::string why = refusal(l, text);
    if (!why.empty()) {
        message = "not saved: " + why;
        return false;
    }
    // Through a link to the file it points at, so the link stays a link.
    std::string target = e.path;
    mode_t mode = 0644;
    struct stat st;
    if (stat(e.path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            message = "not saved: " + e.path + " is not a plain file";
            return false;
        }
        mode = st.st_mode & 07777;
        if (char* real = realpath(e.path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    std::string tmp = target + ".XXXXXX";
    const int fd = mkstemp(&tmp[0]);
    if (fd < 0) {
        message = "not saved: cannot write beside " + target + ": " + std::strerror(errno);
        return false;
    }
    const bool written = write_all(fd, text) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    const int write_errno = errno;
    if (close(fd) != 0 || !written) {
        unlink(tmp.c_str());
        message = "not saved: cannot write " + tmp + ": " + std::strerror(write_errno);
        return false;
    }
    // What the game will read, read as the game reads it, before the old file is replaced.
    std::vector<object> back;
    if (read_level(tmp, back) != LOAD_OK || !same_objects(back, l.objects)) {
        unlink(tmp.c_str());
        message = "not saved: the written level does not read back the same";
        return false;
    }
    if (rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        unlink(tmp.c_str());
        message = "not saved: cannot replace " + target + ": " + std::strerror(err);
        return false;
    }
    e.saved_at = e.at;
    e.file_exists = true;
    message = "saved " + e.path + " (" + std::to_string(l.objects.size()) + " objects)";
    return true;
}

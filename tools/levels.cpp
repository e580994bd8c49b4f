// Checks level files against the rules every shipped level keeps, and searches each for a solution
// on the game's own play tick.
//   wingless-levels [--max-states N] [--solution] [--must-solve] [LEVEL.kmp ...]
//   wingless-levels --play LEVEL.kmp SCRIPT [--slack N]
// Without files it checks Level1.kmp to Level8.kmp of the current directory. Exit status 1 when a
// level breaks a rule or the search proves it cannot be won. When the breadth-first search hits
// the state cap a guided search tries; a level neither finds a solution for is "not found", which
// fails only with --must-solve.
#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <queue>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "main/game.h"
#include "script.h"

namespace {

const int fly_size = 24;     // the fly's box, every pose
const int max_objects = 91;  // the robot table's positions
const int start_ticks = 90;  // the fly must land alive within three seconds of the start
const int pen_ticks = 900;   // robots watched this long must stay on screen and on their floor

struct Picture {
    int type;
    const char* name;
    int w, h;
};

const Picture pictures[] = {
    {OBJ_CRATE, "crate", 32, 32},   {OBJ_GROUND, "ground", 64, 32}, {OBJ_KEY, "key", 24, 16},
    {OBJ_PLATFORM, "platform", 64, 16}, {OBJ_GOAL, "door", 32, 48},  {OBJ_ROBOT, "robot", 45, 36},
    {OBJ_SIGN, "sign", 32, 32},
};

const Picture* picture_of(int type) {
    for (const Picture& p : pictures)
        if (p.type == type) return &p;
    return nullptr;
}

struct Report {
    std::string file;
    std::vector<std::string> errors;
    void error(const std::string& e) { errors.push_back(e); }
};

std::string describe(const object& o, size_t i) {
    const Picture* p = picture_of(o.type);
    return "object-" + std::to_string(i + 1) + " (" + (p != nullptr ? p->name : "type " + std::to_string(o.type)) +
           " at " + std::to_string(o.x) + "," + std::to_string(o.y) + ")";
}

bool overlaps(int ax, int ay, int aw, int ah, const object& b) {
    return ax < b.x + b.w && b.x < ax + aw && ay < b.y + b.h && b.y < ay + ah;
}

// What the layout itself must keep, before anything moves.
void check_layout(const std::vector<object>& list, Report& r) {
    if (list.empty()) {
        r.error("no objects");
        return;
    }
    if (list.size() > static_cast<size_t>(max_objects))
        r.error(std::to_string(list.size()) + " objects, at most " + std::to_string(max_objects));
    int keys = 0, doors = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        const Picture* p = picture_of(o.type);
        if (p == nullptr) {
            r.error(describe(o, i) + ": unknown type");
            continue;
        }
        if (o.w != p->w || o.h != p->h)
            r.error(describe(o, i) + ": box " + std::to_string(o.w) + "x" + std::to_string(o.h) + ", picture " +
                    std::to_string(p->w) + "x" + std::to_string(p->h));
        if (o.x < 0 || o.y < 0 || o.x + o.w > 640 || o.y + o.h > 480) r.error(describe(o, i) + ": off screen");
        const bool acts = o.type == OBJ_KEY || o.type == OBJ_GOAL || o.type == OBJ_SIGN || o.type == OBJ_ROBOT;
        if (acts && o.solid == 1) r.error(describe(o, i) + ": solid, so it never acts on the fly");
        if (!acts && o.solid != 1) r.error(describe(o, i) + ": not solid, an obstacle the fly passes through");
        if (o.type == OBJ_KEY) ++keys;
        if (o.type == OBJ_GOAL) ++doors;
        if (o.type == OBJ_SIGN) {
            if (o.text < 0 || o.text >= sign_text_count) r.error(describe(o, i) + ": no such sign text");
            // A box opened in the air stops the fly; it must come down still touching the sign.
            int covered = 0;
            for (const object& s : list)
                if (s.solid == 1 && s.y == o.y + o.h && s.x < o.x + o.w + fly_size && o.x - fly_size - 1 < s.x + s.w)
                    covered += std::min(s.x + s.w, o.x + o.w + fly_size) - std::max(s.x, o.x - fly_size - 1);
            if (covered < o.w + 2 * fly_size + 1) r.error(describe(o, i) + ": not on ground wide enough to read it from both sides");
        }
    }
    if (keys != 1) r.error(std::to_string(keys) + " keys, one wanted");
    if (doors != 1) r.error(std::to_string(doors) + " doors, one wanted");

    const int sx = list[0].playerx, sy = list[0].playery;
    if (sx < 0 || sy < 0 || sx + fly_size > 640 || sy + fly_size > 480) r.error("start off screen");
    bool below = false;
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        if (o.solid != 1) continue;
        if (overlaps(sx, sy, fly_size, fly_size, o)) r.error("start inside " + describe(o, i));
        if (o.y >= sy + fly_size && o.x < sx + fly_size && sx < o.x + o.w) below = true;
    }
    if (!below) r.error("no solid ground below the start");
}

// The level under test is played in slot 0, which counts as the last level: its door wins.
struct Sim {
    std::unique_ptr<GameState> g = std::make_unique<GameState>();
    std::vector<int> robots;  // list positions of the robots
};

bool load(Sim& s, const std::string& file, Report& r) {
    GameState& g = *s.g;
    const int status = load_map(g.level_set.levels[0], file.c_str());
    if (status != LOAD_OK) {
        r.error("cannot load (" + std::to_string(status) + ")");
        return false;
    }
    std::vector<object>& list = g.level_set.levels[0].object_list;
    ready_levels(g, 1);
    g.screen_state = SCREEN_PLAY;
    g.ps.player.w = g.ps.player.h = fly_size;
    if (!list.empty()) {
        g.ps.player.x = list[0].playerx;
        g.ps.player.y = list[0].playery;
    }
    for (size_t i = 0; i < list.size() && i < g.robots.entry.size(); ++i)
        if (list[i].type == OBJ_ROBOT) s.robots.push_back(static_cast<int>(i));
    return true;
}

// Robots move on their own, whatever the fly does: one snapshot per tick serves every search node.
struct RobotSnap {
    std::vector<int> values;  // x, y, then the entry's fields, per robot
};

RobotSnap take_robots(const Sim& s) {
    RobotSnap snap;
    const std::vector<object>& list = s.g->level_set.levels[0].object_list;
    for (int i : s.robots) {
        const RobotEntry& e = s.g->robots.entry[static_cast<size_t>(i)];
        snap.values.insert(snap.values.end(), {list[static_cast<size_t>(i)].x, list[static_cast<size_t>(i)].y,
                                               e.direction, e.fall_speed, e.airborne, e.anim_counter, e.frame});
    }
    return snap;
}

void put_robots(Sim& s, const RobotSnap& snap) {
    std::vector<object>& list = s.g->level_set.levels[0].object_list;
    size_t k = 0;
    for (int i : s.robots) {
        RobotEntry& e = s.g->robots.entry[static_cast<size_t>(i)];
        object& o = list[static_cast<size_t>(i)];
        o.x = snap.values[k++];
        o.y = snap.values[k++];
        e.direction = snap.values[k++];
        e.fall_speed = snap.values[k++];
        e.airborne = snap.values[k++];
        e.anim_counter = snap.values[k++];
        e.frame = snap.values[k++];
    }
}

// The robots' part of the state that decides collisions (not the animation).
std::vector<int> robot_key(const RobotSnap& snap) {
    std::vector<int> key;
    for (size_t k = 0; k + 7 <= snap.values.size(); k += 7)
        key.insert(key.end(), snap.values.begin() + static_cast<long>(k), snap.values.begin() + static_cast<long>(k) + 5);
    return key;
}

void tick(GameState& g, const TickInput& in) {
    apply_input(in);
    play_tick(g);
}

// The fly left alone at the start must land and live; robots left alone must stay in their pens.
void check_idle(const std::string& file, Report& r) {
    Sim s;
    if (!load(s, file, r)) return;
    GameState& g = *s.g;
    const std::vector<object>& list = g.level_set.levels[0].object_list;
    std::vector<int> floor_y;
    for (int i : s.robots) floor_y.push_back(list[static_cast<size_t>(i)].y);
    bool landed = false;
    for (int t = 1; t <= pen_ticks; ++t) {
        tick(g, TickInput{});
        if (t <= start_ticks && g.ps.player_state == PLAYER_DYING) {
            r.error("the fly dies at the start, tick " + std::to_string(t));
            return;
        }
        if (g.ps.airborne == 0) landed = true;
        if (t == start_ticks && !landed) r.error("the fly has not landed " + std::to_string(start_ticks) + " ticks after the start");
        for (size_t k = 0; k < s.robots.size(); ++k) {
            const object& o = list[static_cast<size_t>(s.robots[k])];
            if (o.x < 0 || o.x + o.w > 640 || o.y > floor_y[k] + 2) {
                r.error(describe(o, static_cast<size_t>(s.robots[k])) + ": not penned, leaves its floor at tick " +
                        std::to_string(t));
                s.robots.erase(s.robots.begin() + static_cast<long>(k));
                floor_y.erase(floor_y.begin() + static_cast<long>(k));
                --k;
            }
        }
    }
}

struct Node {
    int x, y, velocity;
    unsigned char state, airborne, can_grab, key;
    int parent;
    unsigned char action;
};

const char* const action_names[] = {"-", "L", "R", "U", "UL", "UR", "D"};
const int action_count = 7;

TickInput action_input(int a) {
    TickInput in;
    in.left = a == 1 || a == 4;
    in.right = a == 2 || a == 5;
    in.up = a == 3 || a == 4 || a == 5;
    in.down = a == 6;
    return in;
}

unsigned long long pack(const Node& n, unsigned config) {
    return static_cast<unsigned long long>(n.x + 64) | static_cast<unsigned long long>(n.y + 64) << 11 |
           static_cast<unsigned long long>(n.velocity + 64) << 22 | static_cast<unsigned long long>(n.state) << 29 |
           static_cast<unsigned long long>(n.airborne) << 31 | static_cast<unsigned long long>(n.can_grab) << 32 |
           static_cast<unsigned long long>(n.key) << 33 | static_cast<unsigned long long>(config) << 34;
}

void put_fly(GameState& g, const Node& n) {
    PlayerState& p = g.ps;
    p.player.x = n.x;
    p.player.y = n.y;
    p.velocity = n.velocity;
    p.player_state = n.state;
    p.airborne = n.airborne;
    p.can_grab = n.can_grab;
    g.progress.key_taken[0] = n.key;
}

Node take_fly(const GameState& g, int parent, int action) {
    const PlayerState& p = g.ps;
    return Node{p.player.x, p.player.y, p.velocity, static_cast<unsigned char>(p.player_state),
                static_cast<unsigned char>(p.airborne), p.can_grab,
                static_cast<unsigned char>(g.progress.key_taken[0]), parent, static_cast<unsigned char>(action)};
}

// The script that plays a found solution, runs of one input on one line.
std::string solution_script(const std::vector<Node>& nodes, int last, int final_action) {
    std::vector<int> actions{final_action};
    for (int n = last; nodes[static_cast<size_t>(n)].parent >= 0; n = nodes[static_cast<size_t>(n)].parent)
        actions.push_back(nodes[static_cast<size_t>(n)].action);
    std::string out;
    for (size_t k = actions.size(); k > 0;) {
        const int a = actions[k - 1];
        size_t run = 0;
        while (k > 0 && actions[k - 1] == a) --k, ++run;
        out += (run > 1 ? std::to_string(run) + "*" : "") + action_names[a] + "\n";
    }
    return out;
}

enum class Step { alive, died, won };

// One tick of a search node: the fly as the node left it, the robots as they are at that tick,
// and one choice of held keys. DOWN is only tried when it lets go of a wall.
bool tried(const Node& from, int a) { return a != 6 || from.state == PLAYER_WALLGRAB; }

Step step(Sim& s, const Node& from, const RobotSnap& robots, int a) {
    GameState& g = *s.g;
    put_fly(g, from);
    put_robots(s, robots);
    g.end_status = -1;
    tick(g, action_input(a));
    if (g.end_status == 0) return Step::won;
    return g.ps.player_state == PLAYER_DYING ? Step::died : Step::alive;
}

// Breadth-first over held keys, one layer per tick. Returns the shortest length in ticks, 0 when no
// input wins, -1 when the cap was reached first.
long search(const std::string& file, long max_states, std::string& script, long& states) {
    Report ignored;
    Sim s;
    if (!load(s, file, ignored)) return 0;
    GameState& g = *s.g;
    g.platform.message = nullptr;  // no "Game Over" box: dying nodes are dropped anyway

    std::map<std::vector<int>, unsigned> configs;
    auto config_id = [&](const RobotSnap& snap) {
        return configs.emplace(robot_key(snap), static_cast<unsigned>(configs.size())).first->second;
    };
    std::vector<Node> nodes{take_fly(g, -1, 0)};
    RobotSnap robots = take_robots(s);
    std::unordered_set<unsigned long long> seen{pack(nodes[0], config_id(robots))};
    size_t begin = 0, end = 1;
    for (long t = 1; begin < end; ++t) {
        RobotSnap next;
        bool have_next = false;
        unsigned next_id = 0;
        for (size_t n = begin; n < end; ++n) {
            const Node from = nodes[n];
            for (int a = 0; a < action_count; ++a) {
                if (!tried(from, a)) continue;
                const Step result = step(s, from, robots, a);
                if (!have_next) {
                    next = take_robots(s);
                    next_id = config_id(next);
                    have_next = true;
                }
                if (result == Step::won) {
                    script = solution_script(nodes, static_cast<int>(n), a);
                    states = static_cast<long>(nodes.size());
                    return t;
                }
                if (result == Step::died) continue;
                const Node to = take_fly(g, static_cast<int>(n), a);
                if (!seen.insert(pack(to, next_id)).second) continue;
                nodes.push_back(to);
                if (static_cast<long>(nodes.size()) >= max_states) {
                    states = static_cast<long>(nodes.size());
                    return -1;
                }
            }
        }
        begin = end;
        end = nodes.size();
        robots = next;
    }
    states = static_cast<long>(nodes.size());
    return 0;
}

// Ticks the fly needs at the least to touch box b from (x, y): it walks 3 px a tick and moves at
// most 18 px a tick up or down.
int ticks_to(int x, int y, const object& b) {
    const int dx = std::max({0, b.x - (x + fly_size), x - (b.x + b.w)});
    const int dy = std::max({0, b.y - (y + fly_size), y - (b.y + b.h)});
    return std::max((dx + 2) / 3, (dy + 17) / 18);
}

// When the breadth-first search runs out of room: best-first on the ticks spent plus a lower bound
// of the ticks still to go (to the key, then on to the door). Two nodes count as one when the fly
// is the same and so are the robots within `reach` of it; far robots' phases, which multiply the
// breadth-first states, are ignored. Every tick is still played with the robots where they are at
// that tick, so what it finds is a real solution, though not always the shortest; what it does
// not find proves nothing.
const int reach = 48;

unsigned long long near_key(const Node& n, const RobotSnap& robots) {
    unsigned long long h = pack(n, 0);
    for (size_t k = 0; k + 7 <= robots.values.size(); k += 7) {
        // Wide: a robot that fell for long sits near the end of the int range.
        const long long dx = static_cast<long long>(robots.values[k]) - n.x;
        const long long dy = static_cast<long long>(robots.values[k + 1]) - n.y;
        if (std::llabs(dx) >= reach || std::llabs(dy) >= reach) continue;
        for (size_t v = k; v < k + 5; ++v) h = (h ^ static_cast<unsigned>(robots.values[v])) * 0x100000001b3ULL;
    }
    return h;
}

long guided_search(const std::string& file, long max_states, std::string& script, long& states) {
    Report ignored;
    Sim s;
    if (!load(s, file, ignored)) return 0;
    GameState& g = *s.g;
    g.platform.message = nullptr;
    const object* key_box = nullptr;
    const object* door = nullptr;
    for (const object& o : g.level_set.levels[0].object_list) {
        if (o.type == OBJ_KEY && key_box == nullptr) key_box = &o;
        if (o.type == OBJ_GOAL && door == nullptr) door = &o;
    }
    if (key_box == nullptr || door == nullptr) return 0;
    const int key_to_door = ticks_to(key_box->x, key_box->y, *door);
    auto to_go = [&](const Node& n) {
        return n.key != 0 ? ticks_to(n.x, n.y, *door) : ticks_to(n.x, n.y, *key_box) + key_to_door;
    };

    std::vector<RobotSnap> robots_at{take_robots(s)};  // by tick, the same for every node
    std::vector<Node> nodes{take_fly(g, -1, 0)};
    std::vector<int> depth{0};
    std::unordered_set<unsigned long long> seen{near_key(nodes[0], robots_at[0])};
    using Entry = std::pair<long, long>;  // (ticks spent + ticks to go, node), smallest first
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    open.push({to_go(nodes[0]), 0});
    while (!open.empty()) {
        const size_t n = static_cast<size_t>(open.top().second);
        open.pop();
        const Node from = nodes[n];
        const size_t t = static_cast<size_t>(depth[n]);
        for (int a = 0; a < action_count; ++a) {
            if (!tried(from, a)) continue;
            const Step result = step(s, from, robots_at[t], a);
            if (robots_at.size() == t + 1) robots_at.push_back(take_robots(s));
            if (result == Step::won) {
                script = solution_script(nodes, static_cast<int>(n), a);
                states = static_cast<long>(nodes.size());
                return static_cast<long>(t) + 1;
            }
            if (result == Step::died) continue;
            const Node to = take_fly(g, static_cast<int>(n), a);
            if (!seen.insert(near_key(to, robots_at[t + 1])).second) continue;
            nodes.push_back(to);
            depth.push_back(static_cast<int>(t) + 1);
            open.push({static_cast<long>(t) + 1 + to_go(to), static_cast<long>(nodes.size()) - 1});
            if (static_cast<long>(nodes.size()) >= max_states) {
                states = static_cast<long>(nodes.size());
                return -1;
            }
        }
    }
    states = static_cast<long>(nodes.size());
    return 0;
}

// Plays a script on the level from its start; the tick that passes the door, or 0.
long play(const std::string& file, const Script& script, std::string& why) {
    Report ignored;
    Sim s;
    if (!load(s, file, ignored)) return 0;
    GameState& g = *s.g;
    long t = 0;
    for (const ScriptStep& step : script.steps)
        for (long long k = 0; k < step.repeat; ++k) {
            ++t;
            tick(g, step.input);
            if (g.end_status == 0) return t;
            if (g.ps.player_state == PLAYER_DYING) {
                why = "dies at tick " + std::to_string(t);
                return 0;
            }
        }
    why = "still playing after " + std::to_string(t) + " ticks";
    return 0;
}

// The slack a script line claims with a "# slack N" comment, else `fallback`.
int line_slack(const std::string& text, int line, int fallback) {
    std::istringstream in(text);
    std::string s;
    for (int k = 0; k < line && std::getline(in, s);) ++k;
    const size_t at = s.find("# slack ");
    return at == std::string::npos ? fallback : std::atoi(s.c_str() + at + 8);
}

// Plays the script, then again with each press (a line of at most three ticks) moved 1 to `slack`
// ticks earlier and later, the lines around it taking up the difference: a jump or a grab pressed
// a little early or late. A line may claim more slack with a "# slack N" comment, never less.
bool check_script(const std::string& file, const std::string& path, int slack) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Script script;
    std::string error;
    if (!in || !parse_script(text.str(), script, error)) {
        std::printf("%s: %s\n", path.c_str(), in ? error.c_str() : "cannot read");
        return false;
    }
    std::string why;
    const long length = play(file, script, why);
    if (length == 0) {
        std::printf("%s on %s: %s\n", path.c_str(), file.c_str(), why.c_str());
        return false;
    }
    std::printf("%s on %s: passes the door at tick %ld\n", path.c_str(), file.c_str(), length);
    if (length != script_ticks(script))
        std::printf("  note: the script goes on for %lld ticks after the door\n", script_ticks(script) - length);
    if (slack == 0) return true;
    // A press moved late may reach the door a little later: the last walk is held for a
    // second more.
    ScriptStep hold = script.steps.back();
    for (const ScriptStep& step : script.steps) {
        const TickInput& in = step.input;
        if (in.left || in.right || in.up || in.down) hold = step;
    }
    hold.repeat = 30;
    script.steps.push_back(hold);
    bool ok = true;
    int tried = 0;
    for (size_t k = 1; k + 2 < script.steps.size(); ++k) {
        if (script.steps[k].repeat > 3) continue;
        const int claimed = line_slack(text.str(), script.steps[k].line, slack);
        if (claimed < slack) {
            std::printf("  line %d claims only %d tick(s) of slack, %d wanted\n", script.steps[k].line, claimed, slack);
            ok = false;
        }
        for (int shift = -claimed; shift <= claimed; ++shift) {
            ScriptStep& before = script.steps[k - 1];
            ScriptStep& after = script.steps[k + 1];
            if (shift == 0 || before.repeat + shift < 1 || after.repeat - shift < 1) continue;
            before.repeat += shift;
            after.repeat -= shift;
            ++tried;
            if (play(file, script, why) == 0) {
                std::printf("  line %d %d tick(s) %s: %s\n", script.steps[k].line, shift < 0 ? -shift : shift,
                            shift < 0 ? "earlier" : "later", why.c_str());
                ok = false;
            }
            before.repeat -= shift;
            after.repeat += shift;
        }
    }
    std::printf("  %d shifts of up to %d ticks: %s\n", tried, slack, ok ? "all pass the door" : "some fail");
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: wingless-levels [--max-states N] [--solution] [--must-solve] [LEVEL.kmp ...]\n"
                 "       wingless-levels --play LEVEL.kmp SCRIPT [--slack N]\n");
    return 2;
}

int run(int argc, char** argv) {
    long max_states = 600000;
    bool print_solution = false;
    bool must_solve = false;
    int slack = 0;
    std::string play_level, play_script;
    std::vector<std::string> files;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--max-states") {
            if (++a >= argc) return usage();
            char* end = nullptr;
            max_states = std::strtol(argv[a], &end, 10);
            if (*argv[a] == '\0' || *end != '\0' || max_states < 1) return usage();
        } else if (arg == "--play") {
            if (a + 2 >= argc) return usage();
            play_level = argv[++a];
            play_script = argv[++a];
        } else if (arg == "--slack") {
            if (++a >= argc) return usage();
            slack = std::atoi(argv[a]);
            if (slack < 0 || slack > 30) return usage();
        } else if (arg == "--must-solve") {
            must_solve = true;
        } else if (arg == "--solution") {
            print_solution = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        for (int k = 1; k <= level_files; ++k) files.push_back("Level" + std::to_string(k) + ".kmp");

    install_allegro(SYSTEM_NONE, &errno, atexit);
    if (!play_level.empty()) return check_script(play_level, play_script, slack) ? 0 : 1;
    bool failed = false;
    for (const std::string& file : files) {
        Report r{file, {}};
        MAP map;
        const int status = load_map(map, file.c_str());
        if (status != LOAD_OK) {
            std::printf("%s: cannot load (%d)\n", file.c_str(), status);
            failed = true;
            continue;
        }
        const std::vector<object>& list = map.object_list;
        std::printf("%s: %zu objects", file.c_str(), list.size());
        if (!list.empty()) std::printf(", start %d,%d", list[0].playerx, list[0].playery);
        std::printf("\n");
        check_layout(list, r);
        if (!list.empty()) check_idle(file, r);
        for (const std::string& e : r.errors) std::printf("  error: %s\n", e.c_str());
        if (!r.errors.empty()) {
            failed = true;
            continue;
        }
        std::string script;
        long states = 0;
        const long length = search(file, max_states, script, states);
        if (length == 0) {
            std::printf("  error: no solution (%ld states searched)\n", states);
            failed = true;
            continue;
        }
        if (length > 0) {
            std::printf("  solution: %ld ticks (%ld states searched)\n", length, states);
        } else {
            const long guided = guided_search(file, max_states, script, states);
            if (guided > 0) {
                std::printf("  solution: %ld ticks, by a guided search (%ld states; more than %ld for the shortest)\n",
                            guided, states, max_states);
            } else {
                std::printf("  solution: not found (more than %ld states)\n", max_states);
                if (must_solve) failed = true;
                continue;
            }
        }
        // The search restores only the fly's and robots' state between nodes: play what it found from
        // a fresh start to be sure.
        Script found;
        std::string why;
        if (!parse_script(script, found, why) || play(file, found, why) == 0) {
            std::printf("  error: the solution found does not play back: %s\n", why.c_str());
            failed = true;
        }
        if (print_solution) std::printf("%s", script.c_str());
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    std::fflush(stdout);
    return status;
}
END_OF_MAIN()

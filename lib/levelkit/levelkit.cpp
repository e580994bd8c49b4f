// SPDX-License-Identifier: MIT
#include "levelkit/levelkit.h"

#include <allegro.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <queue>
#include <utility>

#include "levelkit/huge_pages.h"
#include "main/game.h"

namespace {

const int start_ticks = 90;  // the fly must land alive within three seconds of the start
const int pen_ticks = 900;   // robots watched this long must stay on screen and on their floor
const long cancel_poll = 4096;  // search nodes between two looks at the cancel flag

}  // namespace

namespace {

void tick(GameState& g, const TickInput& in) {
    hold_input(g.platform.held, in);
    play_tick(g);
}

struct Sim {
    std::unique_ptr<GameState> g = std::make_unique<GameState>();
    std::vector<int> robots;  // list positions of the robots
    long placed = -1;         // the search's tick whose robots the state holds
};

void load(Sim& s, const std::vector<object>& list) {
    GameState& g = *s.g;
    stage_level(g, list);
    g.platform.message = nullptr;  // no "Game Over" box
    for (size_t i = 0; i < list.size() && i < g.robots.entry.size(); ++i)
        if (list[i].type == OBJ_ROBOT) s.robots.push_back(static_cast<int>(i));
}

}  // namespace

std::vector<Finding> check_idle(const std::vector<object>& list) {
    std::vector<Finding> r;
    Sim s;
    load(s, list);
    GameState& g = *s.g;
    const std::vector<object>& live = g.level_set.levels[0].object_list;
    std::vector<int> floor_y;
    for (int i : s.robots) floor_y.push_back(live[static_cast<size_t>(i)].y);
    const int placed_ticks = 10;  // a robot that falls this soon stood on nothing where it was put
    bool landed = false;
    for (int t = 1; t <= pen_ticks; ++t) {
        tick(g, TickInput{});
        if (t <= start_ticks && g.ps.player_state == PLAYER_DYING) {
            r.push_back(Finding{-1, "the fly dies at the start, tick " + std::to_string(t)});
            return r;
        }
        if (g.ps.airborne == 0) landed = true;
        if (t == start_ticks && !landed)
            r.push_back(Finding{-1, "the fly has not landed " + std::to_string(start_ticks) + " ticks after the start"});
        for (size_t k = 0; k < s.robots.size(); ++k) {
            const object& o = live[static_cast<size_t>(s.robots[k])];
            if (o.x < 0 || box_right(o) > 640 || o.y > static_cast<long long>(floor_y[k]) + 2) {
                const bool dropped = t <= placed_ticks && o.y > static_cast<long long>(floor_y[k]) + 2;
                r.push_back(Finding{s.robots[k],
                                    describe(list[static_cast<size_t>(s.robots[k])], static_cast<size_t>(s.robots[k])) +
                                        ": not penned, leaves its floor at tick " + std::to_string(t) +
                                        (dropped ? ": it stands on nothing where it was put; put its feet on a floor "
                                                   "(with the grid they snap to it; Shift places freely)"
                                                 : "")});
                s.robots.erase(s.robots.begin() + static_cast<long>(k));
                floor_y.erase(floor_y.begin() + static_cast<long>(k));
                --k;
            }
        }
    }
    return r;
}

std::vector<Finding> check_level(const std::vector<object>& list) {
    std::vector<Finding> r = check_layout(list);
    if (!list.empty()) {
        const std::vector<Finding> idle = check_idle(list);
        r.insert(r.end(), idle.begin(), idle.end());
    }
    return r;
}

namespace {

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

// The robots at tick t + 1, from those at tick t: the play tick's own robot move.
RobotSnap next_robots(Sim& s, const RobotSnap& at, long t) {
    put_robots(s, at);
    update_robots(*s.g);
    s.placed = t + 1;
    return take_robots(s);
}

// The robots' part of the state that decides collisions (not the animation).
std::vector<int> robot_key(const RobotSnap& snap) {
    std::vector<int> key;
    for (size_t k = 0; k + 7 <= snap.values.size(); k += 7)
        key.insert(key.end(), snap.values.begin() + static_cast<long>(k), snap.values.begin() + static_cast<long>(k) + 5);
    return key;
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

// The fly's fields in their bit ranges: after its first tick the fly is held on the screen and its
// speed within -18 to 10; only the start, from the level file, may lie anywhere.
unsigned long long bits(int v, int offset, unsigned long long mask) {
    return static_cast<unsigned long long>(static_cast<long long>(v) + offset) & mask;
}

unsigned long long pack(const Node& n, unsigned config) {
    return bits(n.x, 64, 0x7ff) | bits(n.y, 64, 0x7ff) << 11 | bits(n.velocity, 64, 0x7f) << 22 |
           static_cast<unsigned long long>(n.state) << 29 |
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

// One move tried from a node.
struct Tried {
    int action = 0;
    Step result = Step::died;
    Node to{};
    unsigned long long key = 0;
};

template <class T>
void reserve_huge(std::vector<T>& v, size_t n) {
    v.reserve(n);
    huge_pages(v.data(), v.capacity() * sizeof(T));
}

// The packed states seen so far: open addressing in one flat table (a node-based set spends most
// of its time allocating).
struct StateSet {
    std::vector<unsigned long long> slots = std::vector<unsigned long long>(1 << 16, 0);
    size_t count = 0;
    bool has_zero = false;  // 0 marks an empty slot, so the state 0 is kept aside

    size_t slot_of(unsigned long long k) const {
        k = (k ^ (k >> 31)) * 0x7fb5d329728ea185ULL;
        k = (k ^ (k >> 27)) * 0x81dadef4bc2dd44dULL;
        return static_cast<size_t>(k ^ (k >> 33)) & (slots.size() - 1);
    }

    // A node's successors are looked up together: asking for their slots first overlaps the waits.
    void prefetch(unsigned long long k) const { __builtin_prefetch(&slots[slot_of(k)]); }

    void put(unsigned long long k) {
        size_t i = slot_of(k);
        while (slots[i] != 0) i = (i + 1) & (slots.size() - 1);
        slots[i] = k;
    }

    // True when k was not there yet.
    bool insert(unsigned long long k) {
        if (k == 0) return !std::exchange(has_zero, true);
        if (2 * (count + 1) > slots.size()) grow();
        for (size_t i = slot_of(k);; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == k) return false;
            if (slots[i] == 0) {
                slots[i] = k;
                ++count;
                return true;
            }
        }
    }

    void grow() {
        std::vector<unsigned long long> old;
        reserve_huge(old, slots.size() * 2);
        old.resize(slots.size() * 2, 0);
        old.swap(slots);
        for (const unsigned long long k : old)
            if (k != 0) put(k);
    }
};

// DOWN is only tried when it lets go of a wall.
bool tried(const Node& from, int a) { return a != 6 || from.state == PLAYER_WALLGRAB; }

// The objects a fly can meet in one tick, by where it starts the tick: a level holds dozens, but a
// fly meets the few round it, and the collision test against all of them was most of a tick. For
// each cell of a grid over the screen and each speed of the fly, a copy of the level with only
// those objects (in their own order, so the tick meets them in the same order) plays every node
// that starts there; a fly elsewhere, or a level this cannot be proven for, is played on the whole
// level.
//
// Why it is the same tick: the fly's fall or rise moves it by its speed, or not at all when it
// stands. During the collision pass only a solid object it meets moves it, out of the side it
// overlaps least: one coordinate becomes that side's edge, the other stays. So each coordinate is
// where the fall left it or an edge of an object met, and an object is met only from such a place:
// adding the objects met from the places known, and their edges to the places, until none joins,
// finds every object the pass could meet (and a second bound, below, narrows it); the others play
// no part. The robots, which move, are always kept.
struct Reach {
    static constexpr int cell = 8;
    static constexpr int cols = 640 / cell + 1, rows = 480 / cell + 1;
    static constexpr int speeds = wall_jump_speed - fall_speed_limit + 1;  // the fly's after its first tick
    static constexpr int unknown = -2, whole = -1;
    std::vector<object> list;
    std::vector<size_t> solid;
    long long fw = 0, fh = 0;
    bool usable = false;
    long ticks = 0;  // played on the whole level so far: a small search is done before copies pay
    std::map<std::vector<size_t>, int> made;
    std::vector<std::unique_ptr<Sim>> sims;  // the level cut down, one per set of objects
    std::vector<int> sim_at;  // by cell and speed: an index into sims, whole or not yet known
};

void start_reach(Reach& r, const std::vector<object>& list, const Sim& whole) {
    r.list = list;
    r.fw = whole.g->ps.player.w;
    r.fh = whole.g->ps.player.h;
    if (list.empty() || r.fw < 0 || r.fh < 0) return;
    for (size_t i = 0; i < list.size(); ++i) {
        const object& o = list[i];
        if (o.w < 0 || o.h < 0) return;
        if (o.type == OBJ_ROBOT && o.solid == 1) return;  // a solid that moves
        if (o.solid == 1) r.solid.push_back(i);
    }
    r.usable = true;
}

// A push moves the fly to an edge of the object it pushes out of: what the coordinate becomes.
long long edge(long long v) { return std::clamp<long long>(v, INT_MIN, INT_MAX); }

// The places one coordinate of the fly can take during a collision pass: where the tick's fall or
// rise left it, and the edges it was pushed to.
struct Places {
    long long from, to;
    std::vector<long long> edges;
    // Some place from which a fly box of this size reaches from lo to hi (box_check's test).
    bool meets(long long lo, long long hi, long long size) const {
        if (to + size >= lo && from <= hi) return true;
        for (const long long e : edges)
            if (e + size >= lo && e <= hi) return true;
        return false;
    }
};

// The objects kept for a fly starting a tick in the cell at that speed: an index into sims, or whole.
int cut_level(Reach& r, int cx, int cy, int velocity) {
    const long long fw = r.fw, fh = r.fh;
    Places xs{static_cast<long long>(cx) * Reach::cell, static_cast<long long>(cx) * Reach::cell + Reach::cell - 1, {}};
    Places ys{static_cast<long long>(cy) * Reach::cell - std::max(velocity, 0),
              static_cast<long long>(cy) * Reach::cell + Reach::cell - 1 - std::min(velocity, 0), {}};
    auto within = [&](const object& o) {
        return xs.meets(o.x - 1LL, box_right(o), fw) && ys.meets(o.y, box_bottom(o), fh);
    };
    std::vector<char> met(r.list.size(), 0);
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i : r.solid) {
            const object& o = r.list[i];
            if (met[i] || !within(o)) continue;
            met[i] = 1;
            grew = true;
            // Out of the top, the bottom, the left or the right of the object.
            ys.edges.insert(ys.edges.end(), {edge(o.y - fh), edge(box_bottom(o))});
            xs.edges.insert(xs.edges.end(), {edge(o.x - 1LL - fw), edge(box_right(o))});
        }
    }
    // The same found another way, which keeps fewer where a push is small but takes in a whole
    // row of boxes where the edges reach from one to the next: a push is at most the smallest
    // overlap, each overlap at most its largest over the places, and the two of an axis sum to the
    // boxes' sizes on it; the fly stays within its start widened by the pushes of all the objects
    // it can meet there, grown until the pushes fit. An object the pass meets is met in both ways.
    long long left = xs.from, right = xs.to, top = ys.from, bottom = ys.to;
    auto near = [&](const object& o) {
        return !(bottom + fh < o.y || top > box_bottom(o) || right + fw < o.x - 1LL || left > box_right(o));
    };
    for (long long pushes = 0;;) {
        left = xs.from - pushes, right = xs.to + pushes, top = ys.from - pushes, bottom = ys.to + pushes;
        long long most = 0;
        for (size_t i : r.solid) {
            const object& o = r.list[i];
            if (!near(o)) continue;
            most += std::min({bottom + fh - o.y, box_bottom(o) - top, right + fw - (o.x - 1LL), box_right(o) - left,
                              (fh + o.h) / 2, (fw + o.w + 1) / 2});
        }
        if (most <= pushes) break;
        pushes = most;
    }
    // The first object is kept too: it holds the start, where a death that ends puts the fly.
    std::vector<size_t> kept;
    for (size_t i = 0; i < r.list.size(); ++i)
        if (r.list[i].type == OBJ_ROBOT || (within(r.list[i]) && near(r.list[i])) || i == 0) kept.push_back(i);
    if (kept.size() == r.list.size()) return Reach::whole;
    // Each copy holds a game state of about 50 KB: a large level cut many ways keeps to a few.
    const size_t most_copies = 512;
    if (r.sims.size() >= most_copies && r.made.count(kept) == 0) return Reach::whole;
    auto [at, added] = r.made.emplace(kept, static_cast<int>(r.sims.size()));
    if (added) {
        std::vector<object> part;
        for (size_t i : kept) part.push_back(r.list[i]);
        r.sims.push_back(std::make_unique<Sim>());
        load(*r.sims.back(), part);
    }
    return at->second;
}

// The search's play: the whole level, its cut-down copies, and the one thing of the fly a node
// does not hold that a tick can still read, the spin of the last death, carried from each tick
// tried to the next as on one copy of the level.
struct Player {
    Sim whole;
    Reach reach;
    HeldInput held[action_count];  // what each move holds, made once
    GameState* last = nullptr;  // the state the last tick was played on
    int spin = 0;
};

void start_player(Player& p, const std::vector<object>& list) {
    load(p.whole, list);
    start_reach(p.reach, list, p.whole);
    p.last = p.whole.g.get();
    for (int a = 0; a < action_count; ++a) hold_input(p.held[a], action_input(a));
}

Sim& sim_for(Player& p, const Node& n) {
    Reach& r = p.reach;
    const long copies_from = 50000;
    if (!r.usable || r.ticks < copies_from) {
        ++r.ticks;
        return p.whole;
    }
    if (n.velocity < fall_speed_limit || n.velocity > wall_jump_speed || n.x < 0 || n.y < 0 || n.x > 640 || n.y > 480)
        return p.whole;
    if (r.sim_at.empty()) r.sim_at.assign(static_cast<size_t>(Reach::cols * Reach::rows * Reach::speeds), Reach::unknown);
    const int cx = n.x / Reach::cell, cy = n.y / Reach::cell;
    int& at = r.sim_at[static_cast<size_t>(((n.velocity - fall_speed_limit) * Reach::rows + cy) * Reach::cols + cx)];
    if (at == Reach::unknown) at = cut_level(r, cx, cy, n.velocity);
    return at == Reach::whole ? p.whole : *r.sims[static_cast<size_t>(at)];
}

// One tick of a search node: the fly as the node left it, the robots as they are at that tick t
// (moved once a tick by next_robots, not by every node), and one choice of held keys.
Step step(Player& p, const Node& from, long t, const RobotSnap& robots, int a) {
    Sim& s = sim_for(p, from);
    GameState& g = *s.g;
    put_fly(g, from);
    g.ps.spin_angle = p.spin;
    if (s.placed != t) {
        put_robots(s, robots);
        s.placed = t;
    }
    g.end_status = -1;
    g.platform.held = p.held[a];
    fly_tick(g);
    p.last = &g;
    p.spin = g.ps.spin_angle;
    if (g.end_status == 0) return Step::won;
    return g.ps.player_state == PLAYER_DYING ? Step::died : Step::alive;
}

// Room for the nodes of a search set aside at its start, as far as the cap goes: the memory is
// touched only as it fills, and the nodes are never copied to a larger block.
size_t reserved(const SearchLimits& limits) {
    return static_cast<size_t>(std::clamp(limits.max_states, 1L, 1L << 21));
}

bool cancelled(const SearchLimits& limits, size_t nodes) {
    return limits.cancel != nullptr && nodes % cancel_poll == 0 && limits.cancel->load();
}

SearchResult found(const std::vector<Node>& nodes, size_t n, int a, long ticks, bool shortest) {
    SearchResult r;
    r.outcome = ROUTE_FOUND;
    r.ticks = ticks;
    r.states = static_cast<long>(nodes.size());
    r.shortest = shortest;
    r.script = solution_script(nodes, static_cast<int>(n), a);
    return r;
}

SearchResult ended(int outcome, size_t states) {
    SearchResult r;
    r.outcome = outcome;
    r.states = static_cast<long>(states);
    return r;
}

// A map of the ticks the fly needs at the least to reach a box, from every cell of a coarse grid
// over the screen: it walks 3 px a tick, falls at most 18 and climbs, jumping or off walls, about
// 5. Solid objects block the way, so a route that must climb round a wall is measured round it.
// Not a strict bound (a single jump tick climbs 8 px), but the guided search only needs a guide.
struct DistanceMap {
    static const int cell = 4;
    static const int cols = 640 / cell + 1, rows = 480 / cell + 1;
    std::vector<double> ticks = std::vector<double>(static_cast<size_t>(cols * rows), 1e9);

    double at(int x, int y) const {
        const int cx = std::clamp(x / cell, 0, cols - 1), cy = std::clamp(y / cell, 0, rows - 1);
        return ticks[static_cast<size_t>(cy * cols + cx)];
    }
};

DistanceMap distances_to(const object& target, const std::vector<object>& list) {
    const int c = DistanceMap::cell, cols = DistanceMap::cols, rows = DistanceMap::rows;
    // A fly's box at the cell's corner that overlaps a solid blocks the cell; boxes are shrunk a
    // little so that a gap the fly fits through exactly stays open on the grid.
    const int give = 2;
    std::vector<char> blocked(static_cast<size_t>(cols * rows), 0);
    for (const object& o : list) {
        if (o.solid != 1) continue;
        const long long left = static_cast<long long>(o.x) + give, top = static_cast<long long>(o.y) + give;
        const long long far_x = box_right(o) - give, far_y = box_bottom(o) - give;
        const long long x0 = std::max(0LL, (left - fly_size) / c), x1 = std::min<long long>(cols - 1, far_x / c);
        const long long y0 = std::max(0LL, (top - fly_size) / c), y1 = std::min<long long>(rows - 1, far_y / c);
        for (long long cy = y0; cy <= y1; ++cy)
            for (long long cx = x0; cx <= x1; ++cx) {
                const long long x = cx * c, y = cy * c;
                if (x + fly_size > left && x < far_x && y + fly_size > top && y < far_y)
                    blocked[static_cast<size_t>(cy * cols + cx)] = 1;
            }
    }
    DistanceMap m;
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    for (int cy = 0; cy < rows; ++cy)
        for (int cx = 0; cx < cols; ++cx) {
            const int x = cx * c, y = cy * c;
            if (x + fly_size + c > target.x - 1LL && x <= box_right(target) && y + fly_size + c > target.y &&
                y <= box_bottom(target)) {
                m.ticks[static_cast<size_t>(cy * cols + cx)] = 0;
                open.push({0.0, cy * cols + cx});
            }
        }
    const double walk = c / 3.0, fall = c / 18.0, climb = c / 5.0;
    while (!open.empty()) {
        const auto [d, at] = open.top();
        open.pop();
        if (d > m.ticks[static_cast<size_t>(at)]) continue;
        const int ax = at % cols, ay = at / cols;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int bx = ax + dx, by = ay + dy;
                if ((dx == 0 && dy == 0) || bx < 0 || by < 0 || bx >= cols || by >= rows) continue;
                const size_t b = static_cast<size_t>(by * cols + bx);
                if (blocked[b]) continue;
                // The fly moves from b to at: up when at lies above b.
                const double step = std::max(dx != 0 ? walk : 0.0, dy < 0 ? fall : dy > 0 ? climb : 0.0);
                if (d + step < m.ticks[b]) {
                    m.ticks[b] = d + step;
                    open.push({d + step, static_cast<int>(b)});
                }
            }
    }
    return m;
}

// Two guided nodes count as one when the fly is the same and so are the robots within reach of it.
unsigned long long near_key(const Node& n, const RobotSnap& robots) {
    unsigned long long h = pack(n, 0);
    for (size_t k = 0; k + 7 <= robots.values.size(); k += 7) {
        // Wide: a robot that fell for long sits near the end of the int range.
        const long long dx = static_cast<long long>(robots.values[k]) - n.x;
        const long long dy = static_cast<long long>(robots.values[k + 1]) - n.y;
        if (std::llabs(dx) >= route_reach || std::llabs(dy) >= route_reach) continue;
        for (size_t v = k; v < k + 5; ++v) h = (h ^ static_cast<unsigned>(robots.values[v])) * 0x100000001b3ULL;
    }
    return h;
}

}  // namespace

SearchResult search_shortest(const std::vector<object>& list, const SearchLimits& limits) {
    Player p;
    start_player(p, list);
    Sim& s = p.whole;
    GameState& g = *s.g;
    std::map<std::vector<int>, unsigned> configs;
    auto config_id = [&](const RobotSnap& snap) {
        return configs.emplace(robot_key(snap), static_cast<unsigned>(configs.size())).first->second;
    };
    std::vector<Node> nodes{take_fly(g, -1, 0)};
    RobotSnap robots = take_robots(s);
    StateSet seen;
    seen.insert(pack(nodes[0], config_id(robots)));
    size_t begin = 0, end = 1;
    bool key_held = false;  // by some state stored
    for (long t = 1; begin < end; ++t) {
        const RobotSnap next = next_robots(s, robots, t - 1);
        const unsigned next_id = config_id(next);
        for (size_t n = begin; n < end; ++n) {
            if (cancelled(limits, n)) return ended(ROUTE_CANCELLED, nodes.size());
            const Node from = nodes[n];
            for (int a = 0; a < action_count; ++a) {
                if (!tried(from, a)) continue;
                const Step result = step(p, from, t - 1, robots, a);
                if (result == Step::won) return found(nodes, n, a, t, true);
                if (result == Step::died) continue;
                const Node to = take_fly(*p.last, static_cast<int>(n), a);
                if (!seen.insert(pack(to, next_id))) continue;
                key_held |= to.key != 0;
                nodes.push_back(to);
                if (static_cast<long>(nodes.size()) >= limits.max_states) return ended(ROUTE_CAPPED, nodes.size());
            }
        }
        begin = end;
        end = nodes.size();
        robots = next;
    }
    SearchResult none = ended(ROUTE_NONE, nodes.size());
    none.key_unreached = !key_held;
    return none;
}

// Best-first on the ticks spent plus a lower bound of the ticks still to go (to the key, then on
// to the door). Far robots' phases, which multiply the breadth-first states, are ignored; every
// tick is still played with the robots where they are at that tick, so what it finds is a real
// route, though not always the shortest; what it does not find proves nothing.
SearchResult search_guided(const std::vector<object>& list, const SearchLimits& limits) {
    Player p;
    start_player(p, list);
    Sim& s = p.whole;
    GameState& g = *s.g;
    const object* key_box = nullptr;
    const object* door = nullptr;
    for (const object& o : g.level_set.levels[0].object_list) {
        if (o.type == OBJ_KEY && key_box == nullptr) key_box = &o;
        if (o.type == OBJ_GOAL && door == nullptr) door = &o;
    }
    if (key_box == nullptr || door == nullptr) return ended(ROUTE_NONE, 0);
    const DistanceMap to_key = distances_to(*key_box, list);
    const DistanceMap to_door = distances_to(*door, list);
    const double key_to_door = to_door.at(key_box->x, key_box->y);
    auto to_go = [&](const Node& n) {
        return n.key != 0 ? to_door.at(n.x, n.y) : to_key.at(n.x, n.y) + key_to_door;
    };

    std::vector<RobotSnap> robots_at{take_robots(s)};  // by tick, the same for every node
    std::vector<Node> nodes{take_fly(g, -1, 0)};
    std::vector<int> depth{0};
    reserve_huge(nodes, reserved(limits));
    reserve_huge(depth, reserved(limits));
    StateSet seen;
    seen.insert(near_key(nodes[0], robots_at[0]));
    // (ticks spent + weighted ticks to go, node), smallest first; among equals the deeper node.
    struct Entry {
        double f;
        int depth;
        int node;
        bool operator>(const Entry& o) const { return f != o.f ? f > o.f : depth < o.depth; }
    };
    std::vector<Entry> heap;
    reserve_huge(heap, reserved(limits));
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open(std::greater<Entry>(), std::move(heap));
    open.push({limits.weight * to_go(nodes[0]), 0, 0});
    long popped = 0;
    while (!open.empty()) {
        if (cancelled(limits, static_cast<size_t>(++popped))) return ended(ROUTE_CANCELLED, nodes.size());
        const size_t n = static_cast<size_t>(open.top().node);
        open.pop();
        const Node from = nodes[n];
        const size_t t = static_cast<size_t>(depth[n]);
        if (robots_at.size() == t + 1) robots_at.push_back(next_robots(s, robots_at[t], static_cast<long>(t)));
        // Every move is played first, then the new states are kept in the order of the moves.
        Tried tries[action_count];
        int count = 0;
        for (int a = 0; a < action_count; ++a) {
            if (!tried(from, a)) continue;
            Tried& tr = tries[count++];
            tr.action = a;
            tr.result = step(p, from, static_cast<long>(t), robots_at[t], a);
            if (tr.result == Step::won) break;
            if (tr.result == Step::died) continue;
            tr.to = take_fly(*p.last, static_cast<int>(n), a);
            tr.key = near_key(tr.to, robots_at[t + 1]);
            seen.prefetch(tr.key);
        }
        for (int k = 0; k < count; ++k) {
            const Tried& tr = tries[k];
            if (tr.result == Step::won) return found(nodes, n, tr.action, static_cast<long>(t) + 1, false);
            if (tr.result == Step::died) continue;
            const Node& to = tr.to;
            if (!seen.insert(tr.key)) continue;
            nodes.push_back(to);
            depth.push_back(static_cast<int>(t) + 1);
            open.push({static_cast<double>(t + 1) + limits.weight * to_go(to), static_cast<int>(t) + 1,
                       static_cast<int>(nodes.size()) - 1});
            if (static_cast<long>(nodes.size()) >= limits.max_states) return ended(ROUTE_CAPPED, nodes.size());
        }
    }
    return ended(ROUTE_NONE, nodes.size());
}

SearchResult find_route(const std::vector<object>& list, const SearchLimits& limits) {
    bool proven = false;
    if (!route_by_rule(list, proven).empty() && proven) return ended(ROUTE_NONE, 0);
    const SearchResult guided = search_guided(list, limits);
    if (guided.outcome == ROUTE_FOUND || guided.outcome == ROUTE_CANCELLED) return guided;
    // The guided search merges states, so its "none" proves nothing; the breadth-first one can.
    return search_shortest(list, limits);
}

Trace trace_script(const std::vector<object>& list, const Script& script) {
    Trace trace;
    Sim s;
    load(s, list);
    GameState& g = *s.g;
    trace.start_x = g.ps.player.x;
    trace.start_y = g.ps.player.y;
    long t = 0;
    for (const ScriptStep& st : script.steps)
        for (long long k = 0; k < st.repeat; ++k) {
            ++t;
            const PlayerState before = g.ps;
            const int had_key = g.progress.key_taken[0];
            tick(g, st.input);
            TraceTick tt;
            tt.x = g.ps.player.x;
            tt.y = g.ps.player.y;
            tt.state = g.ps.player_state;
            // A fly that meets a wall with the arrow and UP held clings and jumps off it in the
            // same tick: only the spent grab tells that it clung.
            const bool was_clinging = before.player_state == PLAYER_WALLGRAB;
            tt.clung = !was_clinging && (g.ps.player_state == PLAYER_WALLGRAB || (before.can_grab == 1 && g.ps.can_grab == 0));
            tt.wall_jump = (was_clinging || tt.clung) && g.ps.player_state == PLAYER_NORMAL && st.input.up;
            tt.jumped = before.airborne == 0 && g.ps.airborne != 0 && g.ps.velocity > 0;
            if (g.end_status == 0) tt.mark = MARK_DOOR;
            else if (g.ps.player_state == PLAYER_DYING) tt.mark = MARK_DEATH;
            else if (g.progress.key_taken[0] != 0 && had_key == 0) tt.mark = MARK_KEY;
            else if (tt.wall_jump) tt.mark = MARK_WALL_JUMP;
            else if (tt.clung) tt.mark = MARK_CLING;
            else if (tt.jumped) tt.mark = MARK_JUMP;
            trace.ticks.push_back(tt);
            const std::vector<object>& live = g.level_set.levels[0].object_list;
            for (int r : s.robots) {
                const object& o = live[static_cast<size_t>(r)];
                const long long gap_x = std::max({0LL, static_cast<long long>(o.x) - (static_cast<long long>(tt.x) + fly_size),
                                                  static_cast<long long>(tt.x) - box_right(o)});
                const long long gap_y = std::max({0LL, static_cast<long long>(o.y) - (static_cast<long long>(tt.y) + fly_size),
                                                  static_cast<long long>(tt.y) - box_bottom(o)});
                if (gap_x < route_reach && gap_y < route_reach &&
                    std::find(trace.robots_passed.begin(), trace.robots_passed.end(), r) == trace.robots_passed.end())
                    trace.robots_passed.push_back(r);
            }
            if (g.end_status == 0) {
                trace.won_at = t;
                return trace;
            }
            if (g.ps.player_state == PLAYER_DYING) {
                trace.why = "dies at tick " + std::to_string(t);
                return trace;
            }
        }
    trace.why = "still playing after " + std::to_string(t) + " ticks";
    return trace;
}

long play_script(const std::vector<object>& list, const Script& script, std::string& why) {
    const Trace t = trace_script(list, script);
    why = t.why;
    return t.won_at;
}

bool is_press(const Script& s, size_t k) {
    return k >= 1 && k + 1 < s.steps.size() && s.steps[k].repeat <= 3;
}

Script with_hold(const Script& s) {
    Script held = s;
    if (held.steps.empty()) return held;
    ScriptStep hold = held.steps.back();
    for (const ScriptStep& step : held.steps) {
        const TickInput& in = step.input;
        if (in.left || in.right || in.up || in.down) hold = step;
    }
    hold.repeat = 30;
    held.steps.push_back(hold);
    return held;
}

long play_shifted(const std::vector<object>& list, Script held, size_t k, int shift, std::string& why) {
    ScriptStep& before = held.steps[k - 1];
    ScriptStep& after = held.steps[k + 1];
    if (before.repeat + shift < 1 || after.repeat - shift < 1) return 1;
    before.repeat += shift;
    after.repeat -= shift;
    return play_script(list, held, why);
}

int press_slack(const std::vector<object>& list, const Script& held, size_t k, int most) {
    std::string why;
    for (int n = 1; n <= most; ++n)
        if (play_shifted(list, held, k, -n, why) == 0 || play_shifted(list, held, k, n, why) == 0) return n - 1;
    return most;
}

RouteProfile profile_route(const std::vector<object>& list, const Script& script, int most_slack) {
    RouteProfile p;
    const Trace t = trace_script(list, script);
    p.ticks = t.won_at;
    p.why = t.why;
    p.highest = t.start_y;
    for (const TraceTick& tt : t.ticks) {
        p.highest = std::min(p.highest, tt.y);
        p.jumps += tt.jumped;
        p.wall_jumps += tt.wall_jump;
        p.clings += tt.clung;
    }
    p.robots = static_cast<int>(t.robots_passed.size());
    if (p.ticks == 0) return p;
    // Only the presses up to the door count: the last line may run on past it.
    const Script held = with_hold(script);
    long at = 0;
    for (size_t k = 0; k + 2 < held.steps.size() && at < p.ticks; ++k) {
        at += held.steps[k].repeat;
        if (!is_press(held, k)) continue;
        const int slack = press_slack(list, held, k, most_slack);
        p.slack = p.slack < 0 ? slack : std::min(p.slack, slack);
    }
    return p;
}

namespace {

// Each mark has a dark rim so that it reads on the sky and on the crates alike.
void mark(BITMAP* b, int cx, int cy, int kind) {
    const int rim = makecol(24, 24, 48), white = makecol(255, 255, 255);
    switch (kind) {
        case MARK_JUMP:  // a blue arrowhead: up
            triangle(b, cx - 6, cy + 4, cx + 6, cy + 4, cx, cy - 6, rim);
            triangle(b, cx - 4, cy + 3, cx + 4, cy + 3, cx, cy - 4, makecol(90, 170, 255));
            break;
        case MARK_CLING:  // an orange square: holding on
            rectfill(b, cx - 4, cy - 4, cx + 4, cy + 4, rim);
            rectfill(b, cx - 3, cy - 3, cx + 3, cy + 3, makecol(255, 160, 20));
            break;
        case MARK_WALL_JUMP:  // a red disc: off the wall
            circlefill(b, cx, cy, 6, rim);
            circlefill(b, cx, cy, 4, makecol(235, 50, 50));
            break;
        case MARK_KEY:
        case MARK_DOOR:  // a gold ring round the fly
            circle(b, cx, cy, 12, rim);
            circle(b, cx, cy, 11, makecol(255, 215, 0));
            circle(b, cx, cy, 10, makecol(255, 215, 0));
            circle(b, cx, cy, 9, rim);
            break;
        case MARK_DEATH:
            for (int d = -1; d <= 1; ++d) {
                line(b, cx - 6 + d, cy - 6, cx + 6 + d, cy + 6, makecol(230, 0, 0));
                line(b, cx - 6 + d, cy + 6, cx + 6 + d, cy - 6, makecol(230, 0, 0));
            }
            break;
        default:  // a small white dot every few ticks
            rectfill(b, cx - 2, cy - 2, cx + 2, cy + 2, rim);
            rectfill(b, cx - 1, cy - 1, cx + 1, cy + 1, white);
            break;
    }
}

// A mark round the fly's centre; wide arithmetic, and none drawn far off the picture, since the
// fly may be anywhere a level file can put it.
void mark_fly(BITMAP* b, int x, int y, int kind) {
    const long long cx = static_cast<long long>(x) + fly_size / 2, cy = static_cast<long long>(y) + fly_size / 2;
    const int reach = 16;  // the widest mark's half
    if (cx < -reach || cy < -reach || cx >= b->w + reach || cy >= b->h + reach) return;
    mark(b, static_cast<int>(cx), static_cast<int>(cy), kind);
}

}  // namespace

void draw_route(BITMAP* target, const Trace& trace) {
    const int every = 3;  // ticks between two small marks
    mark_fly(target, trace.start_x, trace.start_y, MARK_NONE);
    for (size_t t = 0; t < trace.ticks.size(); ++t)
        if (trace.ticks[t].mark == MARK_NONE && (t + 1) % every == 0)
            mark_fly(target, trace.ticks[t].x, trace.ticks[t].y, MARK_NONE);
    // The marks that matter go on top.
    for (const TraceTick& tt : trace.ticks)
        if (tt.mark != MARK_NONE) mark_fly(target, tt.x, tt.y, tt.mark);
}

int read_level(const std::string& file, std::vector<object>& list) {
    MAP map;
    const int status = load_map(map, file.c_str());
    if (status == LOAD_OK) list = map.object_list;
    return status;
}

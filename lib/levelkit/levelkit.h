// SPDX-License-Identifier: MIT
// The level kit: the rules every level keeps, the search for a way through a level on the game's
// own play tick, and routes played back and drawn. The level checker and the level editor link it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "map/map.h"
#include "headless/headless.h"
#include "headless/state_line.h"

struct BITMAP;
struct GameState;

const int route_reach = 48;    // a robot this close to the fly counts as passed, and matters to the search

// What it keeps when left alone: the fly lands alive, robots stay on their floors.
std::vector<Finding> check_idle(const std::vector<object>& list);
// Both, the second only when the list is not empty.
std::vector<Finding> check_level(const std::vector<object>& list);

enum RouteOutcome {
    ROUTE_FOUND = 0,
    ROUTE_NONE = 1,       // every way was tried: the level cannot be won
    ROUTE_CAPPED = 2,     // the state cap was reached first: nothing is proven
    ROUTE_CANCELLED = 3   // `cancel` was raised
};

struct SearchLimits {
    long max_states = 600000;
    double weight = 1.2;  // the guided search's lean on its estimate: above 1, faster, less short
    const std::atomic<bool>* cancel = nullptr;  // polled now and then; raised: the search stops
};

struct SearchResult {
    int outcome = ROUTE_NONE;
    long ticks = 0;         // the route's length when found
    long states = 0;        // search states stored
    bool shortest = false;  // found by the breadth-first search, so no route is shorter
    std::string script;     // a replay script that plays the route from the start
    bool key_unreached = false;  // with ROUTE_NONE from the breadth-first search: no way takes the key
};

// The guided search (fast, a route though not always the shortest), then, when it finds none, the
// breadth-first search over held keys, which finds the shortest or proves there is none.
SearchResult find_route(const std::vector<object>& list, const SearchLimits& limits);
SearchResult search_shortest(const std::vector<object>& list, const SearchLimits& limits);
SearchResult search_guided(const std::vector<object>& list, const SearchLimits& limits);

// What happened on one tick of a played route.
enum {
    MARK_NONE = 0,
    MARK_JUMP,       // left the ground with UP
    MARK_CLING,      // took hold of a wall
    MARK_WALL_JUMP,  // jumped off a wall
    MARK_KEY,        // took the key
    MARK_DOOR,       // passed the door
    MARK_DEATH       // started dying
};

struct TraceTick {
    int x = 0, y = 0;  // the fly after the tick
    int state = 0;     // player_state after the tick
    bool jumped = false, clung = false, wall_jump = false;
    int mark = MARK_NONE;  // the one drawn: the door, a death, the key, then the moves
};

struct Trace {
    int start_x = 0, start_y = 0;
    std::vector<TraceTick> ticks;
    long won_at = 0;  // the tick that passed the door, 0 if none
    std::string why;  // why it did not win
    std::vector<int> robots_passed;  // list positions of the robots that came within reach
};

// Plays a script from the level's start until it wins, dies or ends.
Trace trace_script(const std::vector<object>& list, const Script& script);
// The tick that passes the door, or 0 with `why` set.
long play_script(const std::vector<object>& list, const Script& script, std::string& why);

// A press: a script line of at most three ticks between two others, which a player could make a
// little early or late.
bool is_press(const Script& s, size_t k);
// The script with its last move held a second longer, so that a press moved late still has the
// ticks to reach the door.
Script with_hold(const Script& s);
// Plays a held script with line k moved `shift` ticks (negative: earlier), the lines around it
// taking up the difference. The tick that passes the door, or 0 with `why` set; a shift that would
// empty a neighbouring line counts as a pass (there is no such press).
long play_shifted(const std::vector<object>& list, Script held, size_t k, int shift, std::string& why);
// The slack of press k of a held script: the largest n up to `most` such that every shift of 1 to n
// ticks either way still passes the door.
int press_slack(const std::vector<object>& list, const Script& held, size_t k, int most);

// What a route asks of the player.
struct RouteProfile {
    long ticks = 0;  // 0: the route does not pass the door
    int jumps = 0, wall_jumps = 0, clings = 0;
    int robots = 0;   // robots passed within reach
    int highest = 0;  // the fly's smallest y on the way
    int slack = -1;   // the tightest press's slack, -1 without presses
    std::string why;
};
RouteProfile profile_route(const std::vector<object>& list, const Script& script, int most_slack);

// Draws a route over a picture of the level: small marks every few ticks, others where the fly
// jumps, clings, jumps off a wall, takes the key and passes the door.
void draw_route(BITMAP* target, const Trace& trace);

// Reads a level file into a list; LOAD_OK or the reader's failure code.
int read_level(const std::string& file, std::vector<object>& list);

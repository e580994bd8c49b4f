// SPDX-License-Identifier: MIT
// Work that plays the game's tick away from the editor's window. Every simulation of the level kit
// sets the library's global input state (key[] and the mouse), which in the editor is the live
// keyboard and pointer; so the work runs in a forked child process, which has its own copy of
// those globals, and sends back a short text through a pipe. Killing the child cancels it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "levelkit/levelkit.h"

struct Background {
    pid_t pid = -1;
    int fd = -1;
    std::string output;
};

enum {
    BG_IDLE = 0,     // nothing started, or its answer already taken
    BG_RUNNING = 1,  // the child is working
    BG_DONE = 2,     // the child has ended well: output holds its whole answer
    BG_FAILED = 3    // the child ended without finishing its answer (crashed, killed)
};

// Cancels what b was running, then starts work in a child. False when no child could be started.
bool start_background(Background& b, const std::function<std::string()>& work);
// Reads what the child has written so far, without waiting. Once it is BG_DONE or BG_FAILED the
// child is reaped; the next poll says BG_IDLE.
int poll_background(Background& b);
// Kills and reaps the child, if there is one.
void cancel_background(Background& b);
bool running(const Background& b);

// The answers, as text lines, and read back.
std::string idle_answer(const std::vector<object>& list);
bool read_idle_answer(const std::string& text, std::vector<Finding>& out);

struct RouteAnswer {
    int outcome = ROUTE_NONE;
    long ticks = 0;
    long states = 0;
    bool shortest = false;
    Trace trace;  // the route played from the start, when one was found
};
std::string route_answer(const std::vector<object>& list, const SearchLimits& limits);
bool read_route_answer(const std::string& text, RouteAnswer& out);

// SPDX-License-Identifier: MIT
// Work that plays the game's tick away from the editor's window: each run has a thread of its own,
// on game states of its own (the level kit makes one per check and search, with the headless
// platform's input and no pictures), and hands back a plain record. A change cancels a run by
// raising its flag: the search sees it within a few thousand states and the thread ends on its
// own, its answer dropped, while the editor goes on drawing.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/threads.h"
#include "levelkit/levelkit.h"

struct RouteAnswer {
    int outcome = ROUTE_NONE;
    long ticks = 0;
    long states = 0;
    bool shortest = false;
    std::string script;  // the route as a replay script, when one was found
    Trace trace;         // the route played from the start
    bool key_unreached = false;  // ROUTE_NONE, and no way even takes the key
};

// What a run hands back.
struct Answer {
    std::vector<Finding> findings;  // the check of the level left alone
    RouteAnswer route;              // the route search
    std::string unstarted;          // why no thread could run the work (then nothing else is known)
};

// One run's flags and answer, shared by the editor and the run's thread. The thread writes the
// answer, then raises `finished`; the editor reads the answer only after it has seen that.
struct Job {
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    Answer answer;
};

struct Run {
    std::shared_ptr<Job> job;
    SystemThread* thread = nullptr;  // null when the thread could not be started, or once joined
};

// start_thread's form: a test puts one that fails in its place.
using ThreadStarter = std::string (*)(SystemThread*& thread, void (*run)(void*), void* arg);

struct Background {
    Run current;
    std::vector<Run> ending;  // cancelled, still winding down: joined once finished
    Answer answer;            // the last run's, once poll_background said BG_DONE
    ThreadStarter start_thread = ::start_thread;
    ~Background();
};

enum {
    BG_IDLE = 0,     // nothing started, or its answer already taken
    BG_RUNNING = 1,  // the thread is working
    BG_DONE = 2      // the run has ended: `answer` holds what it found
};

using Work = std::function<void(Answer& out, const std::atomic<bool>& cancel)>;

// Cancels what b was running, then starts `work` on a thread of its own. When the system gives no
// thread, the run ends at once with `unstarted` saying why, and the editor goes on.
void start_background(Background& b, Work work);
// Without waiting: whether the current run has ended (then its answer moves to b.answer and the
// next poll says BG_IDLE). Joins the cancelled runs that have ended.
int poll_background(Background& b);
// Raises the current run's flag and lets it end on its own; its answer is never taken.
void cancel_background(Background& b);
// Cancels and waits for every run to end.
void end_background(Background& b);
bool running(const Background& b);

// The work the editor runs: the check of the level left alone, and the route search with the
// found route played back.
void idle_work(const std::vector<object>& list, Answer& out);
void route_work(const std::vector<object>& list, SearchLimits limits, Answer& out, const std::atomic<bool>& cancel);

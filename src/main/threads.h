// SPDX-License-Identifier: MIT
// Threads of the game's and the editor's own (the sound's loading, the pad's watch, the editor's
// searches). The system's own call, not std::thread: a thread the system cannot give is an answer
// here (the caller goes on without it), where std::thread could only throw.
#pragma once

#include <string>

struct SystemThread;  // the system's record of one thread, made by start_thread

// Starts run(arg) on a thread of its own: "" and the thread, or the system's reason it gave none.
std::string start_thread(SystemThread*& thread, void (*run)(void*), void* arg);
// Waits for the thread to end, and lets its record go.
void join_thread(SystemThread* thread);

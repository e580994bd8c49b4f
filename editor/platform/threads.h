// SPDX-License-Identifier: MIT
// Threads for the editor's background work. The system's own call, not std::thread: a thread the
// system cannot give is an answer here ("no thread", and the editor goes on), where std::thread
// could only throw.
#pragma once

#include <string>

struct SystemThread;  // the system's record of one thread, made by start_thread

// Starts run(arg) on a thread of its own: "" and the thread, or the system's reason it gave none.
std::string start_thread(SystemThread*& thread, void (*run)(void*), void* arg);
// Waits for the thread to end, and lets its record go.
void join_thread(SystemThread* thread);

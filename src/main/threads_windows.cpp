// SPDX-License-Identifier: MIT
#include <process.h>
#include <windows.h>

#include <cerrno>
#include <cstring>

#include "main/threads.h"

// Runs a caller's function on a Windows thread: start_thread allocates the record, body takes the
// function and argument from it, and join_thread waits, closes the handle and frees it.
struct SystemThread {
    HANDLE handle = nullptr;
    void (*run)(void*) = nullptr;
    void* arg = nullptr;
};

namespace {

unsigned __stdcall body(void* p) {
    SystemThread* t = static_cast<SystemThread*>(p);
    t->run(t->arg);
    return 0;
}

}  // namespace

std::string start_thread(SystemThread*& thread, void (*run)(void*), void* arg) {
    SystemThread* t = new SystemThread;
    t->run = run;
    t->arg = arg;
    // The C library's own start, so that its per-thread state is set up for the thread.
    const uintptr_t h = _beginthreadex(nullptr, 0, body, t, 0, nullptr);
    if (h == 0) {
        // Taken before the delete, which may change errno.
        const int error = errno;
        delete t;
        thread = nullptr;
        return std::strerror(error);
    }
    t->handle = reinterpret_cast<HANDLE>(h);
    thread = t;
    return "";
}

void join_thread(SystemThread* thread) {
    // The wait comes first: the handle must still be open for it, and the thread may still have to
    // read the record.
    WaitForSingleObject(thread->handle, INFINITE);
    CloseHandle(thread->handle);
    delete thread;
}

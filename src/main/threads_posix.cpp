// SPDX-License-Identifier: MIT
#include "main/threads.h"

#include <pthread.h>

#include <cstring>

// Runs a caller's function on a pthread: the record start_thread allocates carries the function
// and its argument into body, and join_thread frees it, so each started thread needs exactly one
// join.
struct SystemThread {
    pthread_t id{};
    void (*run)(void*) = nullptr;
    void* arg = nullptr;
};

namespace {

void* body(void* p) {
    SystemThread* t = static_cast<SystemThread*>(p);
    t->run(t->arg);
    return nullptr;
}

}  // namespace

std::string start_thread(SystemThread*& thread, void (*run)(void*), void* arg) {
    SystemThread* t = new SystemThread;
    t->run = run;
    t->arg = arg;
    const int error = pthread_create(&t->id, nullptr, body, t);
    if (error != 0) {
        // No thread was made to read the record, so it is freed here.
        delete t;
        thread = nullptr;
        return std::strerror(error);
    }
    thread = t;
    return "";
}

void join_thread(SystemThread* thread) {
    pthread_join(thread->id, nullptr);
    delete thread;
}

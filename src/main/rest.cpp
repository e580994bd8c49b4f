// SPDX-License-Identifier: MIT
#include "main/rest.h"

#include <condition_variable>
#include <mutex>

namespace {

// Made once and never destroyed: the library's threads may still wake it while the process ends.
struct Alarm {
    std::mutex lock;
    std::condition_variable bell;
    bool rung = false;
};

Alarm& alarm() {
    static Alarm* a = new Alarm;
    return *a;
}

}  // namespace

void wake_frame_loop() {
    Alarm& a = alarm();
    {
        std::lock_guard<std::mutex> hold(a.lock);
        a.rung = true;
    }
    a.bell.notify_one();
}

void wait_for_wake() {
    Alarm& a = alarm();
    std::unique_lock<std::mutex> hold(a.lock);
    a.bell.wait(hold, [&a] { return a.rung; });
    a.rung = false;
}

// SPDX-License-Identifier: MIT
// Windows: a look for pads scans every HID device (for seconds under Wine), so it runs on a
// thread of its own, and only when the system's list of input devices has changed; the game's
// ticks go on meanwhile, with no pad.
#include <allegro.h>
#include <winalleg.h>
#include <objbase.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "main/pad_look.h"
#include "main/threads.h"

namespace {

// How often the list of devices is compared with the last one seen.
const auto compare_every = std::chrono::seconds(2);

// The count of input devices the system knows (keyboards, mice and other HID devices): a
// pad plugged in or pulled out changes it. Cheap: no device is opened.
unsigned device_count() {
    UINT n = 0;
    if (GetRawInputDeviceList(nullptr, &n, sizeof(RAWINPUTDEVICELIST)) != 0) return 0;
    return n;
}

struct Looker {
    std::mutex lock;  // held while the library's joystick state is started, stopped or read
    std::condition_variable wake;
    bool stopping = false;
    bool running = false;  // the library's joystick support is running
    SystemThread* thread = nullptr;
    bool tried = false;  // a thread was asked for (none again if the system gave none)

    void look() {
        std::lock_guard<std::mutex> held(lock);
        if (running) remove_joystick();
        // With no pad attached the library's DirectInput driver refuses to start: no pad.
        running = install_joystick(JOY_TYPE_AUTODETECT) == 0;
    }

    void watch() {
        // The library's joystick driver makes its DirectInput object through COM.
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        unsigned seen = device_count();
        look();
        std::unique_lock<std::mutex> l(lock);
        while (!stopping) {
            wake.wait_for(l, compare_every, [this] { return stopping; });
            if (stopping) break;
            l.unlock();
            const unsigned now = device_count();
            if (now != seen) {
                seen = now;
                look();
            }
            l.lock();
        }
        if (running) remove_joystick();
        running = false;
        l.unlock();
        if (SUCCEEDED(com)) CoUninitialize();
    }

    // Ends the thread before the library's own exit handler runs (this object is made after
    // the library started, so it goes before).
    ~Looker() {
        if (thread == nullptr) return;
        {
            std::lock_guard<std::mutex> held(lock);
            stopping = true;
        }
        wake.notify_all();
        join_thread(thread);
    }
};

Looker& looker() {
    static Looker one;
    return one;
}

}  // namespace

// The thread starts with the first tick, once the window and the rest of start-up are done.
void begin_pad_look() {}

bool with_pad(void (*read)()) {
    Looker& l = looker();
    // Without a thread of its own there is no pad: looking here would stall the frames.
    if (!l.tried) {
        l.tried = true;
        start_thread(l.thread, [](void* p) { static_cast<Looker*>(p)->watch(); }, &l);
    }
    std::unique_lock<std::mutex> held(l.lock, std::try_to_lock);
    if (!held.owns_lock() || !l.running) return false;
    if (num_joysticks > 0) poll_joystick();
    read();
    return true;
}

// SPDX-License-Identifier: MIT
// The request to stop, as each system's side records it (a signal, the console's Ctrl+C, the
// end of the session), and the exit status it gives.
#include <atomic>

#include "desktop/desktop.h"

namespace {

std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

}  // namespace

void record_stop(int sig) {
    int none = 0;
    received.compare_exchange_strong(none, sig);
}

int stop_signal() { return received.load(); }

int exit_status_after(int status) {
    const int sig = stop_signal();
    return sig != 0 ? 128 + sig : status;
}

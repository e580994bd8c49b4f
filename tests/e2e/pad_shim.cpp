// SPDX-License-Identifier: MIT
// A gamepad for the window tests, preloaded into the game: the first joystick device opens as
// the FIFO named by WINGLESS_TEST_PAD (no FIFO there: no pad plugged in), which the test fills
// with the kernel's joystick events; the joystick's questions are answered for a pad of the
// usual layout (eight axes: two sticks, two triggers, the D-pad; eleven buttons). As the kernel
// does, each opening first reports the pad's present state (the events read so far).
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/joystick.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int pad_fd = -1;

const int pad_axes = 8, pad_buttons = 11;
int16_t axis_value[pad_axes];
int16_t button_value[pad_buttons];
// The pad's state at the last opening, read ahead of the FIFO.
js_event init_events[pad_axes + pad_buttons];
int init_count = 0, init_next = 0;

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list ap;
        va_start(ap, flags);
        mode = static_cast<mode_t>(va_arg(ap, int));
        va_end(ap);
    }
    static const auto real_open = real<int (*)(const char*, int, ...)>("open");
    const char* fifo = getenv("WINGLESS_TEST_PAD");
    if (fifo == nullptr || strcmp(path, "/dev/input/js0") != 0) return real_open(path, flags, mode);
    // Read and write: the FIFO never reads as ended, whether or not the test holds it open.
    const int fd = real_open(fifo, O_RDWR | O_NONBLOCK);
    if (fd < 0) return fd;
    pad_fd = fd;
    // Its state so far is read first, ahead of what the FIFO holds: the events the test wrote and
    // the game has not read yet come after it, as they happened after it. (Written into the
    // FIFO, the state would come after them: a release not yet read was undone by the A still
    // held in the state, and the A stayed held for ever.)
    init_count = 0;
    for (int k = 0; k < pad_axes + pad_buttons; ++k) {
        const bool axis = k < pad_axes;
        const int n = axis ? k : k - pad_axes;
        js_event e{0, axis ? axis_value[n] : button_value[n],
                   static_cast<uint8_t>(JS_EVENT_INIT | (axis ? JS_EVENT_AXIS : JS_EVENT_BUTTON)), static_cast<uint8_t>(n)};
        if (e.value != 0) init_events[init_count++] = e;
    }
    init_next = 0;
    return fd;
}

extern "C" ssize_t read(int fd, void* buf, size_t count) {
    static const auto real_read = real<ssize_t (*)(int, void*, size_t)>("read");
    if (fd == pad_fd && fd >= 0 && init_next < init_count && count >= sizeof(js_event)) {
        size_t n = 0;
        for (; init_next < init_count && (n + 1) * sizeof(js_event) <= count; ++n)
            static_cast<js_event*>(buf)[n] = init_events[init_next++];
        return static_cast<ssize_t>(n * sizeof(js_event));
    }
    const ssize_t got = real_read(fd, buf, count);
    if (fd != pad_fd || fd < 0 || got <= 0) return got;
    const js_event* e = static_cast<const js_event*>(buf);
    for (size_t k = 0; k < static_cast<size_t>(got) / sizeof *e; ++k) {
        const int n = e[k].number;
        if ((e[k].type & JS_EVENT_AXIS) != 0 && n < pad_axes) axis_value[n] = e[k].value;
        if ((e[k].type & JS_EVENT_BUTTON) != 0 && n < pad_buttons) button_value[n] = e[k].value;
    }
    return got;
}

extern "C" int close(int fd) {
    static const auto real_close = real<int (*)(int)>("close");
    if (fd == pad_fd) pad_fd = -1;
    return real_close(fd);
}

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    static const auto real_ioctl = real<int (*)(int, unsigned long, ...)>("ioctl");
    if (fd != pad_fd || fd < 0) return real_ioctl(fd, request, arg);
    if (request == JSIOCGVERSION) {
        *static_cast<uint32_t*>(arg) = 0x020100;
        return 0;
    }
    if (request == JSIOCGAXES) {
        *static_cast<uint8_t*>(arg) = 8;
        return 0;
    }
    if (request == JSIOCGBUTTONS) {
        *static_cast<uint8_t*>(arg) = 11;
        return 0;
    }
    if ((request & ~(static_cast<unsigned long>(_IOC_SIZEMASK) << _IOC_SIZESHIFT)) == JSIOCGNAME(0)) {
        const size_t room = _IOC_SIZE(request);
        const char name[] = "Test pad";
        if (room > 0) {
            strncpy(static_cast<char*>(arg), name, room - 1);
            static_cast<char*>(arg)[room - 1] = '\0';
        }
        return static_cast<int>(strlen(name));
    }
    errno = EINVAL;
    return -1;
}

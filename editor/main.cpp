// SPDX-License-Identifier: MIT
// The level editor: a window that shows the level as the game draws it, edits it with the mouse
// and keys, checks its rules after every change, searches for a way through it, and plays it.
//   wingless-edit [--content DIR] [--stats] LEVEL.kmp
// --stats prints each route search's time to its answer and, on leaving, the frames a second.
// The game's pictures are read from DIR, or from the current directory (build/content holds them);
// LEVEL.kmp is named from the current directory and created on the first save.
#include <allegro.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "editor/session.h"
#include "main/game.h"
#include "main/library_input.h"

namespace {

std::atomic<bool> close_asked{false};
void on_close_button() { close_asked.store(true); }
END_OF_FUNCTION(on_close_button)

void timer_tick() { increment_speed_counter(); }
END_OF_FUNCTION(timer_tick)

void startup_message(void*, const char* text) { std::fprintf(stderr, "wingless-edit: %s\n", text); }

// The input of one frame, through the platform the window wired; presses are taken from the
// library's key buffer, so none is lost between two frames.
EditInput read_input(const GameState& g) {
    EditInput in;
    in.mouse_x = pointer_x(g);
    in.mouse_y = pointer_y(g);
    in.buttons = pointer_buttons(g);
    in.shift = key_held(g, KEY_LSHIFT) || key_held(g, KEY_RSHIFT);
    in.esc = key_held(g, KEY_ESC);
    while (keypressed()) in.keys.push_back(readkey());
    in.close = close_asked.exchange(false);
    in.ticks = speed_counter.exchange(0);
    return in;
}

// A signal ends the editor: this runs first, before the clean-up, with the session as it stands.
// It is the place to keep the unsaved level in a recovery file; for now it says what is lost.
void before_signal_exit(const EditSession& s) {
    if (unsaved(s.ed))
        std::fprintf(stderr, "wingless-edit: ended by signal %d; the unsaved changes to %s are lost\n",
                     stop_signal(), s.ed.path.c_str());
}

// ---------------------------------------------------------------------------------------------

int usage() {
    std::fprintf(stderr, "usage: wingless-edit [--content DIR] [--stats] LEVEL.kmp\n");
    return 2;
}

int fail(const char* what) {
    std::fprintf(stderr, "wingless-edit: cannot set up %s%s%s\n", what, allegro_error[0] ? ": " : "", allegro_error);
    return 1;
}

int run(int argc, char** argv) {
    std::string content, path;
    bool stats = false;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--content" && a + 1 < argc) content = argv[++a];
        else if (arg == "--stats") stats = true;
        else if (!arg.empty() && arg[0] == '-') return usage();
        else if (path.empty()) path = arg;
        else return usage();
    }
    if (path.empty()) return usage();
    // The pictures are read in the content directory; the level stays named as it was given.
    const int started_in = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (started_in < 0) return fail("the current directory");
    if (!content.empty() && chdir(content.c_str()) != 0) {
        std::fprintf(stderr, "wingless-edit: no content directory %s\n", content.c_str());
        return 1;
    }

    if (allegro_init() != 0) return fail("the game library (no display?)");
    install_stop_signals();
    end_when_display_lost("wingless-edit");
    if (install_keyboard() != 0) return fail("the keyboard");
    if (install_timer() != 0) return fail("the timer");
    if (install_mouse() < 0) return fail("the mouse");

    static GameState g;  // large, and it lives for the whole run
    g.platform.message = startup_message;
    // A test play reads the keyboard as the game does.
    wire_library_input(g.platform);
    set_color_depth(32);
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, edit_win_w, edit_win_h, 0, 0) != 0) return fail("the 800x600 window");
    set_window_title(("wingless-edit - " + path).c_str());
    const int pictures = load_sprite_set(g);
    if (fchdir(started_in) != 0) return fail("the directory it was started in");
    close(started_in);
    if (pictures < 0) {
        std::fprintf(stderr,
                     "wingless-edit: the game's pictures are not in %s: run the editor in a content directory "
                     "(build/content) or name one with --content DIR\n",
                     content.empty() ? "the current directory" : content.c_str());
        return 1;
    }
    g.back_buffer = create_bitmap(edit_view_w, edit_view_h);
    BITMAP* frame = create_bitmap(edit_win_w, edit_win_h);
    if (g.back_buffer == nullptr || frame == nullptr) return fail("the drawing buffers");
    clear_bitmap(g.back_buffer);

    LOCK_FUNCTION(timer_tick);
    LOCK_FUNCTION(on_close_button);
    if (install_int_ex(timer_tick, BPS_TO_TIMER(g.ticks_per_second)) != 0) return fail("the timer callback");
    set_close_button_callback(on_close_button);

    static EditSession s;
    open_session(s, g, frame, path);
    std::fprintf(stderr, "wingless-edit: %s\n", s.message.c_str());

    // Frames drawn while a route search runs and while none does (--stats prints them).
    double seconds[2] = {0, 0};
    long frames[2] = {0, 0};
    auto last = std::chrono::steady_clock::now();
    auto search_began = last;  // and each search's time to its answer
    int searching = 0;
    // A signal is seen at the head of the next frame, also one that came during the rest.
    while (!s.done && stop_signal() == 0) {
        session_frame(s, read_input(g));
        draw_session(s);
        blit(frame, screen, 0, 0, 0, 0, edit_win_w, edit_win_h);
        // A test play needs its ticks on time; editing needs no more than about 60 frames a second,
        // and leaves the rest of the machine to the searches.
        rest(s.playing ? 1 : 12);
        const auto now = std::chrono::steady_clock::now();
        const int k = running(s.route_job) ? 1 : 0;
        seconds[k] += std::chrono::duration<double>(now - last).count();
        ++frames[k];
        last = now;
        if (stats && k != searching) {
            if (k == 0) std::fprintf(stderr, "wingless-edit: %s after %.2f s\n", s.route_line.c_str(),
                                     std::chrono::duration<double>(now - search_began).count());
            search_began = now;
            searching = k;
        }
    }
    if (stats)
        for (int k = 0; k < 2; ++k)
            std::fprintf(stderr, "wingless-edit: %ld frames in %.1f s (%.0f a second) %s\n", frames[k], seconds[k],
                         seconds[k] > 0 ? frames[k] / seconds[k] : 0.0, k ? "while searching" : "otherwise");
    if (stop_signal() != 0) before_signal_exit(s);
    close_session(s);
    remove_int(timer_tick);
    destroy_bitmap(frame);
    clean_up(g);
    release_sprite_set(g.sprites);
    return exit_status_after(0);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
END_OF_MAIN()

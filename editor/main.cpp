// SPDX-License-Identifier: MIT
// The level editor: a window that shows the level as the game draws it, edits it with the mouse
// and keys, checks its rules after every change, searches for a way through it, and plays it.
//   wingless-edit [--content DIR] [--stats] [LEVEL.kmp]
//   wingless-edit --help | --version
// --stats prints each route search's time to its answer and, on leaving, the frames a second.
// The game's pictures are read from DIR, or from the current directory (build/content holds them),
// or else from beside the program (the Windows zip);
// LEVEL.kmp is named from the current directory and created on the first save. Without it, the
// first level of the player's own folder is opened (made on the first save).
#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "desktop/desktop.h"
#include "editor/platform/command_line.h"
#include "editor/platform/files.h"
#include "editor/platform/folders.h"
#include "editor/session.h"
#include "main/game.h"
#include "main/library_input.h"
#include "main/rest.h"
#include "main/window_identity.h"

namespace {

std::atomic<bool> close_asked{false};
void on_close_button() {
    close_asked.store(true);
    wake_frame_loop();
}
END_OF_FUNCTION(on_close_button)

void timer_tick() {
    increment_speed_counter();
    wake_frame_loop();
}
END_OF_FUNCTION(timer_tick)

// Buttons pressed since the last frame: a tap is over before the frame reads the held buttons.
std::atomic<int> pressed_buttons{0};
void on_mouse(int flags) {
    wake_frame_loop();
    if (flags & MOUSE_FLAG_LEFT_DOWN) pressed_buttons.fetch_or(1);
    if (flags & MOUSE_FLAG_RIGHT_DOWN) pressed_buttons.fetch_or(2);
}
END_OF_FUNCTION(on_mouse)

void startup_message(void*, const char* text) { std::fprintf(stderr, "wingless-edit: %s\n", text); }

// Which keys are down, as the library reports their presses and releases, and whether the last
// press was of a key already down: the keyboard's repeat of a held key, which the library reports
// as presses with no release between them.
std::atomic<bool> key_down[128];
std::atomic<bool> last_press_repeats{false};
void on_scancode(int scancode) {
    wake_frame_loop();
    if (scancode & 0x80) key_down[scancode & 0x7f].store(false);
    else last_press_repeats.store(key_down[scancode & 0x7f].exchange(true));
}
END_OF_FUNCTION(on_scancode)

bool held(int k1, int k2) { return key_down[k1].load() || key_down[k2].load(); }

// Shift and Ctrl as they were at each key's press (a quick Ctrl+Shift+S is over before the frame
// looks at the held keys), and whether the press repeats a held key. The library calls this as it
// buffers a press, just after on_scancode; the frame matches them by value. They are taken from
// the presses and releases in their order: on Windows the library reads them from the keyboard's
// state when its thread gets to the press, by when a quick Ctrl+S may be over.
const unsigned press_ring = 256;
std::atomic<int> ring_key[press_ring];
std::atomic<bool> ring_shift[press_ring];
std::atomic<bool> ring_ctrl[press_ring];
std::atomic<bool> ring_repeat[press_ring];
std::atomic<unsigned> ring_head{0};
int on_key(int value) {
    const unsigned h = ring_head.load();
    ring_key[h % press_ring].store(value);
    ring_shift[h % press_ring].store(held(KEY_LSHIFT, KEY_RSHIFT));
    ring_ctrl[h % press_ring].store(held(KEY_LCONTROL, KEY_RCONTROL));
    ring_repeat[h % press_ring].store(last_press_repeats.load());
    ring_head.store(h + 1);
    return value;
}
END_OF_FUNCTION(on_key)

// The input of one frame, through the platform the window wired; presses are taken from the
// library's key buffer, so none is lost between two frames.
EditInput read_input(const GameState& g) {
    EditInput in;
    in.mouse_x = pointer_x(g);
    in.mouse_y = pointer_y(g);
    in.buttons = pointer_buttons(g);
    in.clicked = pressed_buttons.exchange(0);
    in.shift = key_held(g, KEY_LSHIFT) || key_held(g, KEY_RSHIFT);
    static unsigned tail = 0;
    while (keypressed()) {
        // The character as typed (any Unicode value), and the key as readkey() gives it.
        int scancode = 0;
        int typed = ureadkey(&scancode);
        int value = (typed <= 0xff ? typed : '^') | scancode << 8;
        bool shift = in.shift, repeat = false;
        for (unsigned t = tail; t != ring_head.load() && ring_head.load() - t <= press_ring; ++t)
            if (ring_key[t % press_ring].load() == value) {
                shift = ring_shift[t % press_ring].load();
                repeat = ring_repeat[t % press_ring].load();
                // A letter is its control code with Ctrl, as the library gives it when it saw Ctrl.
                const bool ctrl = ring_ctrl[t % press_ring].load();
                const int letter = scancode - KEY_A;
                if (scancode >= KEY_A && scancode <= KEY_Z && ctrl != (typed == letter + 1)) {
                    typed = ctrl ? letter + 1 : (shift ? 'A' : 'a') + letter;
                    value = typed | scancode << 8;
                }
                tail = t + 1;
                break;
            }
        in.keys.push_back(value);
        in.shifted.push_back(shift);
        in.repeats.push_back(repeat);
        in.chars.push_back(typed);
    }
    in.close = close_asked.exchange(false);
    in.ticks = speed_counter.exchange(0);
    return in;
}

// Whether two pictures of the same size are the same, pixel for pixel.
bool same_picture(BITMAP* a, BITMAP* b) {
    const size_t row = static_cast<size_t>(a->w) * static_cast<size_t>((bitmap_color_depth(a) + 7) / 8);
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(a->line[y], b->line[y], row) != 0) return false;
    return true;
}

// A signal ends the editor: this runs first, before the clean-up, with the session as it stands.
// The unsaved changes are kept in the level's recovery file, offered when it is opened next.
void before_signal_exit(EditSession& s) {
    const std::string kept = keep_at_exit(s);
    if (!kept.empty()) std::fprintf(stderr, "wingless-edit: ended by signal %d; %s\n", stop_signal(), kept.c_str());
}

// ---------------------------------------------------------------------------------------------

const char* const usage_line = "usage: wingless-edit [--content DIR] [--stats] [LEVEL.kmp]\n"
                               "       wingless-edit --help | --version\n";

const char* const help_text =
    "Makes and changes levels of Wingless in a window: the level as the game draws it, the kinds\n"
    "of object to place, what the level's rules find, a route through it, and a test play.\n"
    "\n"
    "  LEVEL.kmp      the level file, named from the current directory and written on the first\n"
    "                 save; without it, the first level of your own folder,\n"
    "                 $XDG_DATA_HOME/wingless/levels/Level1.kmp (~/.local/share/wingless/levels)\n"
    "  --content DIR  read the game's pictures from DIR (by default the current directory, or the\n"
    "                 editor's own folder when they are there and not here)\n"
    "  --stats        print each route search's time to its answer and, on leaving, the frames\n"
    "                 drawn a second\n"
    "  --help         print this help and end\n"
    "  --version      print the editor's version and end\n"
    "\n"
    "The keys are shown in the window; wingless-edit(6) tells them all.\n";

int usage() {
    report_failure((std::string(usage_line) + "(wingless-edit --help tells more)\n").c_str());
    return 2;
}

int fail(const char* what) {
    report_failure((std::string("wingless-edit: cannot set up ") + what + (allegro_error[0] ? ": " : "") + allegro_error + "\n").c_str());
    return 1;
}

int run(int argc, char** argv) {
    std::string content, path;
    bool stats = false;
    const std::vector<std::string> args = program_arguments(argc, argv);
    for (size_t a = 0; a < args.size(); ++a) {
        const std::string& arg = args[a];
        if (arg == "--help") {
            std::printf("%s\n%s", usage_line, help_text);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--version") {
            std::printf("wingless-edit %s\n", WINGLESS_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (arg == "--content" && a + 1 < args.size()) content = path_from_player(args[++a]);
        else if (arg == "--stats") stats = true;
        else if (!arg.empty() && arg[0] == '-') return usage();
        else if (path.empty()) path = path_from_player(arg);
        else return usage();
    }
    if (path.empty()) path = user_level_dir() + "/Level1.kmp";
    // Started from a window (a level dropped on the program, on Windows), the current folder is
    // the level's: the pictures are then the ones beside the program, when they are there.
    if (content.empty() && !file_facts("datafile.dat").exists && file_facts(program_folder() + "/datafile.dat").plain)
        content = program_folder();
    // The pictures are read in the content directory; the level stays named as it was given.
    HeldFolder* started_in = hold_current_folder();
    if (started_in == nullptr) return fail("the current directory");
    if (!content.empty() && !enter_folder(content)) {
        report_failure(("wingless-edit: no content directory " + content + "\n").c_str());
        return 1;
    }

    // Text in UTF-8: names typed in the window keep every letter, and are drawn so.
    set_uformat(U_UTF8);
    hold_stop_signals();
    name_the_window("wingless-edit", "Wingless-edit");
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
    // Behind another window (the game that P started) the editor goes on: its ticks hear the
    // game end and keep the searches' answers coming. Windows' default would pause it.
    set_display_switch_mode(SWITCH_BACKGROUND);
    const int pictures = load_sprite_set(g);
    if (!return_to_folder(started_in)) return fail("the directory it was started in");
    if (pictures < 0) {
        report_failure(("wingless-edit: the game's pictures are not in " +
                        (content.empty() ? std::string("the current directory") : content) +
                        ": run the editor in a content directory (build/content) or name one with --content DIR\n")
                           .c_str());
        return 1;
    }
    g.back_buffer = create_bitmap(edit_view_w, edit_view_h);
    BITMAP* frame = create_bitmap(edit_win_w, edit_win_h);
    BITMAP* shown = create_bitmap(edit_win_w, edit_win_h);  // what the window shows
    if (g.back_buffer == nullptr || frame == nullptr || shown == nullptr) return fail("the drawing buffers");
    clear_bitmap(g.back_buffer);

    LOCK_FUNCTION(timer_tick);
    LOCK_FUNCTION(on_close_button);
    if (install_int_ex(timer_tick, BPS_TO_TIMER(g.ticks_per_second)) != 0) return fail("the timer callback");
    set_close_button_callback(on_close_button);
    LOCK_FUNCTION(on_mouse);
    mouse_callback = on_mouse;
    LOCK_FUNCTION(on_key);
    keyboard_callback = on_key;
    LOCK_FUNCTION(on_scancode);
    keyboard_lowlevel_callback = on_scancode;

    static EditSession s;
    open_session(s, g, frame, path);
    std::fprintf(stderr, "wingless-edit: %s\n", s.message.c_str());

    // Frames shown while a route search runs and while none does (--stats prints them).
    double seconds[2] = {0, 0};
    long frames[2] = {0, 0};
    auto last = std::chrono::steady_clock::now();
    auto search_began = last;  // and each search's time to its answer
    int searching = 0;
    // A signal is seen at the head of the next frame, also one that came during the rest.
    std::string titled;  // the level the title names: Save As and the page keys change it
    bool drawn_yet = false;
    while (!s.done && stop_signal() == 0) {
        if (s.ed.path != titled) {
            titled = s.ed.path;
            set_window_title(("wingless-edit - " + titled).c_str());
        }
        session_frame(s, read_input(g));
        draw_session(s);
        // Only a changed picture goes to the window; the copy is what costs (and the X server too).
        const bool changed = !drawn_yet || !same_picture(frame, shown);
        if (changed) {
            blit(frame, screen, 0, 0, 0, 0, edit_win_w, edit_win_h);
            blit(frame, shown, 0, 0, 0, 0, edit_win_w, edit_win_h);
            drawn_yet = true;
        }
        // Then the editor sleeps until a tick, a key, the pointer or the close button: a frame a
        // tick at most in a test play, and the rest of the machine left to the searches.
        wait_for_wake();
        const auto now = std::chrono::steady_clock::now();
        const int k = running(s.search.job) ? 1 : 0;
        seconds[k] += std::chrono::duration<double>(now - last).count();
        if (changed) ++frames[k];
        last = now;
        if (stats && k != searching) {
            if (k == 0) std::fprintf(stderr, "wingless-edit: %s after %.2f s\n", s.search.line.c_str(),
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
    for (const KeptLevel& k : kept_for_later(s))
        std::fprintf(stderr, "wingless-edit: the unsaved changes to %s are kept in %s, offered when it is opened again\n",
                     k.level.c_str(), k.file.c_str());
    close_session(s);
    remove_int(timer_tick);
    destroy_bitmap(frame);
    destroy_bitmap(shown);
    clean_up(g);
    release_sprite_set(g.sprites);
    return exit_status_after(0);
}

}  // namespace

int main(int argc, char** argv) { return run(argc, argv); }
END_OF_MAIN()

// SPDX-License-Identifier: MIT
// Checks level files against the rules every shipped level keeps, and searches each for a solution
// on the game's own play tick.
//   wingless-levels [--max-states N] [--solution] [--must-solve] [LEVEL.kmp ...]
//   wingless-levels --play LEVEL.kmp SCRIPT [--slack N]
//   wingless-levels --profile [--solutions DIR] [LEVEL.kmp ...]
//   wingless-levels --draw OUT.png [--solutions DIR] LEVEL.kmp
// Without files it checks Level1.kmp to Level8.kmp of the current directory. Exit status 1 when a
// level breaks a rule or the search proves it cannot be won. The guided search looks first; when
// it finds nothing the breadth-first search tries, which can prove there is no way; a level
// neither finds a solution for is "not found", which fails only with --must-solve.
// --profile measures the checker's route and the shipped solution (solutions/NAME.script beside
// the level, or in DIR); --draw renders the level with its route, in a content directory.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "levelkit/levelkit.h"
#include "main/game.h"
#include "headless/png_file.h"
#include "headless/headless.h"
#include "headless/state_line.h"

namespace {

void print_findings(const std::vector<Finding>& findings) {
    for (const Finding& f : findings) std::printf("  error: %s\n", f.text.c_str());
}

// The slack a script line claims with a "# slack N" comment, else `fallback`.
int line_slack(const std::string& text, int line, int fallback) {
    std::istringstream in(text);
    std::string s;
    for (int k = 0; k < line && std::getline(in, s);) ++k;
    const size_t at = s.find("# slack ");
    return at == std::string::npos ? fallback : std::atoi(s.c_str() + at + 8);
}

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    text = all.str();
    return static_cast<bool>(in);
}

// Reads a script file; false after saying why.
bool read_script(const std::string& path, Script& script, std::string& text) {
    std::string error;
    if (!read_text(path, text) || !parse_script(text, script, error)) {
        std::printf("%s: %s\n", path.c_str(), text.empty() ? "cannot read" : error.c_str());
        return false;
    }
    return true;
}

// Plays the script, then again with each press moved 1 to `slack` ticks earlier and later: a jump
// or a grab pressed a little early or late. A line may claim more slack with a "# slack N"
// comment, never less.
bool check_script(const std::string& file, const std::string& path, int slack) {
    std::vector<object> level;
    if (const int status = read_level(file, level); status != LOAD_OK) {
        std::printf("%s: cannot load (%d)\n", file.c_str(), status);
        return false;
    }
    Script script;
    std::string text;
    if (!read_script(path, script, text)) return false;
    std::string why;
    const long length = play_script(level, script, why);
    if (length == 0) {
        std::printf("%s on %s: %s\n", path.c_str(), file.c_str(), why.c_str());
        return false;
    }
    std::printf("%s on %s: passes the door at tick %ld\n", path.c_str(), file.c_str(), length);
    if (length != script_ticks(script))
        std::printf("  note: the script goes on for %lld ticks after the door\n", script_ticks(script) - length);
    if (slack == 0) return true;
    const Script held = with_hold(script);
    bool ok = true;
    int tried = 0;
    for (size_t k = 1; k + 2 < held.steps.size(); ++k) {
        if (!is_press(held, k)) continue;
        const int claimed = line_slack(text, held.steps[k].line, slack);
        if (claimed < slack) {
            std::printf("  line %d claims only %d tick(s) of slack, %d wanted\n", held.steps[k].line, claimed, slack);
            ok = false;
        }
        for (int shift = -claimed; shift <= claimed; ++shift) {
            if (shift == 0) continue;
            ++tried;
            if (play_shifted(level, held, k, shift, why) == 0) {
                std::printf("  line %d %d tick(s) %s: %s\n", held.steps[k].line, shift < 0 ? -shift : shift,
                            shift < 0 ? "earlier" : "later", why.c_str());
                ok = false;
            }
        }
    }
    std::printf("  %d shifts of up to %d ticks: %s\n", tried, slack, ok ? "all pass the door" : "some fail");
    return ok;
}

// The shipped solution of a level file: DIR/solutions/NAME.script beside it, or in `solutions`.
std::string solution_path(const std::string& level, const std::string& solutions) {
    const size_t slash = level.find_last_of('/');
    const std::string dir = solutions.empty() ? (slash == std::string::npos ? std::string("solutions")
                                                                            : level.substr(0, slash + 1) + "solutions")
                                              : solutions;
    std::string name = slash == std::string::npos ? level : level.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.resize(dot);
    return dir + "/" + name + ".script";
}

const int most_slack = 8;  // the slack measured at the most, either way

void print_profile_row(const char* who, const RouteProfile& p, long states) {
    if (p.ticks == 0) {
        std::printf("  %-8s  %s\n", who, p.why.c_str());
        return;
    }
    std::printf("  %-8s %6ld %6d %6d %6d %6d %6d %6s", who, p.ticks, p.jumps, p.wall_jumps, p.clings, p.robots,
                p.highest, p.slack < 0 ? "-" : (p.slack >= most_slack ? ">=" + std::to_string(most_slack)
                                                                       : std::to_string(p.slack)).c_str());
    if (states > 0) std::printf("   (%ld states)", states);
    std::printf("\n");
}

// One block per level: its checker's route and its shipped solution, side by side.
int profile(const std::vector<std::string>& files, const std::string& solutions, const SearchLimits& limits) {
    bool failed = false;
    std::printf("%-10s %7s %6s %6s %6s %6s %6s %6s %6s\n", "level", "objects", "ticks", "jumps", "walljp",
                "clings", "robots", "top y", "slack");
    for (const std::string& file : files) {
        std::vector<object> list;
        if (const int status = read_level(file, list); status != LOAD_OK) {
            std::printf("%s: cannot load (%d)\n", file.c_str(), status);
            failed = true;
            continue;
        }
        std::printf("%-10s %7zu\n", file.c_str(), list.size());
        const SearchResult r = find_route(list, limits);
        Script found;
        std::string why;
        if (r.outcome == ROUTE_FOUND && parse_script(r.script, found, why)) {
            print_profile_row("checker", profile_route(list, found, most_slack), r.states);
        } else {
            std::printf("  checker   no route found (%ld states)\n", r.states);
            failed = true;
        }
        const std::string path = solution_path(file, solutions);
        Script shipped;
        std::string text;
        if (read_text(path, text) && parse_script(text, shipped, why))
            print_profile_row("shipped", profile_route(list, shipped, most_slack), 0);
        else
            std::printf("  shipped   none (%s)\n", path.c_str());
    }
    return failed ? 1 : 0;
}

// The level as the game draws it at its start, with a route over it: the shipped solution when
// there is one, else the checker's own.
int draw(const std::string& out, const std::string& file, const std::string& solutions, const SearchLimits& limits) {
    std::vector<object> list;
    if (const int status = read_level(file, list); status != LOAD_OK) {
        std::printf("%s: cannot load (%d)\n", file.c_str(), status);
        return 1;
    }
    Script route;
    std::string text, why;
    if (!read_text(solution_path(file, solutions), text) || !parse_script(text, route, why)) {
        const SearchResult r = find_route(list, limits);
        if (r.outcome != ROUTE_FOUND || !parse_script(r.script, route, why)) {
            std::printf("%s: no route to draw\n", file.c_str());
            return 1;
        }
    }
    auto g = std::make_unique<GameState>();
    Headless h;
    h.print_states = false;
    const bool started = headless_start(*g, h) < 0;
    bool written = false;
    if (started) {
        stage_level(*g, list);
        draw_play_frame(*g);
        draw_route(g->back_buffer, trace_script(list, route));
        std::string error;
        written = write_png(out, g->back_buffer, false, error);
        if (!written) std::printf("cannot write %s: %s\n", out.c_str(), error.c_str());
    }
    clean_up(*g);
    release_sprite_set(g->sprites);
    if (!started) std::printf("cannot load the game's pictures from the current directory\n");
    return written ? 0 : 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: wingless-levels [--max-states N] [--solution] [--must-solve] [LEVEL.kmp ...]\n"
                 "       wingless-levels --play LEVEL.kmp SCRIPT [--slack N]\n"
                 "       wingless-levels --profile [--solutions DIR] [LEVEL.kmp ...]\n"
                 "       wingless-levels --draw OUT.png [--solutions DIR] LEVEL.kmp\n");
    return 2;
}

int run(int argc, char** argv) {
    long max_states = 600000;
    bool print_solution = false;
    bool must_solve = false;
    int slack = 0;
    std::string play_level, script_file, draw_out, solutions;
    bool show_profile = false;
    std::vector<std::string> files;
    for (int a = 1; a < argc; ++a) {
        const std::string arg = argv[a];
        if (arg == "--max-states") {
            if (++a >= argc) return usage();
            char* end = nullptr;
            max_states = std::strtol(argv[a], &end, 10);
            if (*argv[a] == '\0' || *end != '\0' || max_states < 1) return usage();
        } else if (arg == "--play") {
            if (a + 2 >= argc) return usage();
            play_level = argv[++a];
            script_file = argv[++a];
        } else if (arg == "--slack") {
            if (++a >= argc) return usage();
            slack = std::atoi(argv[a]);
            if (slack < 0 || slack > 30) return usage();
        } else if (arg == "--profile") {
            show_profile = true;
        } else if (arg == "--draw") {
            if (++a >= argc) return usage();
            draw_out = argv[a];
        } else if (arg == "--solutions") {
            if (++a >= argc) return usage();
            solutions = argv[a];
        } else if (arg == "--must-solve") {
            must_solve = true;
        } else if (arg == "--solution") {
            print_solution = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty())
        for (int k = 1; k <= level_files; ++k) files.push_back("Level" + std::to_string(k) + ".kmp");

    SearchLimits limits;
    limits.max_states = max_states;
    if (!draw_out.empty()) {
        if (files.size() != 1) return usage();
        return draw(draw_out, files[0], solutions, limits);
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    if (!play_level.empty()) return check_script(play_level, script_file, slack) ? 0 : 1;
    if (show_profile) return profile(files, solutions, limits);
    bool failed = false;
    for (const std::string& file : files) {
        std::vector<object> list;
        const int status = read_level(file, list);
        if (status != LOAD_OK) {
            std::printf("%s: cannot load (%d)\n", file.c_str(), status);
            failed = true;
            continue;
        }
        std::printf("%s: %zu objects", file.c_str(), list.size());
        if (!list.empty()) std::printf(", start %d,%d", list[0].playerx, list[0].playery);
        std::printf("\n");
        const std::vector<Finding> findings = check_level(list);
        print_findings(findings);
        if (!findings.empty()) {
            failed = true;
            continue;
        }
        const SearchResult route = find_route(list, limits);
        if (route.outcome == ROUTE_NONE) {
            std::printf("  error: no solution (%ld states searched)\n", route.states);
            failed = true;
            continue;
        }
        if (route.outcome != ROUTE_FOUND) {
            std::printf("  solution: not found (more than %ld states)\n", limits.max_states);
            if (must_solve) failed = true;
            continue;
        }
        std::printf("  solution: %ld ticks, %s (%ld states)\n", route.ticks,
                    route.shortest ? "the shortest" : "by the guided search", route.states);
        // The search restores only the fly's and robots' state between nodes: play what it found from
        // a fresh start to be sure.
        Script found;
        std::string why;
        if (!parse_script(route.script, found, why) || play_script(list, found, why) == 0) {
            std::printf("  error: the solution found does not play back: %s\n", why.c_str());
            failed = true;
        }
        if (print_solution) std::printf("%s", route.script.c_str());
    }
    return failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int status = run(argc, argv);
    std::fflush(stdout);
    return status;
}
END_OF_MAIN()

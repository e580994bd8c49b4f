// Checks level files against the rules every shipped level keeps, and searches each for a solution
// on the game's own play tick.
//   wingless-levels [--max-states N] [--solution] [--must-solve] [LEVEL.kmp ...]
//   wingless-levels --play LEVEL.kmp SCRIPT [--slack N]
// Without files it checks Level1.kmp to Level8.kmp of the current directory. Exit status 1 when a
// level breaks a rule or the search proves it cannot be won. When the breadth-first search hits
// the state cap a guided search tries; a level neither finds a solution for is "not found", which
// fails only with --must-solve.
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "levelkit/levelkit.h"
#include "main/game.h"
#include "script.h"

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

// Plays the script, then again with each press (a line of at most three ticks) moved 1 to `slack`
// ticks earlier and later, the lines around it taking up the difference: a jump or a grab pressed
// a little early or late. A line may claim more slack with a "# slack N" comment, never less.
bool check_script(const std::string& file, const std::string& path, int slack) {
    std::vector<object> level;
    if (const int status = read_level(file, level); status != LOAD_OK) {
        std::printf("%s: cannot load (%d)\n", file.c_str(), status);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    Script script;
    std::string error;
    if (!in || !parse_script(text.str(), script, error)) {
        std::printf("%s: %s\n", path.c_str(), in ? error.c_str() : "cannot read");
        return false;
    }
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
    // A press moved late may reach the door a little later: the last walk is held for a
    // second more.
    ScriptStep hold = script.steps.back();
    for (const ScriptStep& step : script.steps) {
        const TickInput& in = step.input;
        if (in.left || in.right || in.up || in.down) hold = step;
    }
    hold.repeat = 30;
    script.steps.push_back(hold);
    bool ok = true;
    int tried = 0;
    for (size_t k = 1; k + 2 < script.steps.size(); ++k) {
        if (script.steps[k].repeat > 3) continue;
        const int claimed = line_slack(text.str(), script.steps[k].line, slack);
        if (claimed < slack) {
            std::printf("  line %d claims only %d tick(s) of slack, %d wanted\n", script.steps[k].line, claimed, slack);
            ok = false;
        }
        for (int shift = -claimed; shift <= claimed; ++shift) {
            ScriptStep& before = script.steps[k - 1];
            ScriptStep& after = script.steps[k + 1];
            if (shift == 0 || before.repeat + shift < 1 || after.repeat - shift < 1) continue;
            before.repeat += shift;
            after.repeat -= shift;
            ++tried;
            if (play_script(level, script, why) == 0) {
                std::printf("  line %d %d tick(s) %s: %s\n", script.steps[k].line, shift < 0 ? -shift : shift,
                            shift < 0 ? "earlier" : "later", why.c_str());
                ok = false;
            }
            before.repeat -= shift;
            after.repeat += shift;
        }
    }
    std::printf("  %d shifts of up to %d ticks: %s\n", tried, slack, ok ? "all pass the door" : "some fail");
    return ok;
}

int usage() {
    std::fprintf(stderr,
                 "usage: wingless-levels [--max-states N] [--solution] [--must-solve] [LEVEL.kmp ...]\n"
                 "       wingless-levels --play LEVEL.kmp SCRIPT [--slack N]\n");
    return 2;
}

int run(int argc, char** argv) {
    long max_states = 600000;
    bool print_solution = false;
    bool must_solve = false;
    int slack = 0;
    std::string play_level, script_file;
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

    install_allegro(SYSTEM_NONE, &errno, atexit);
    if (!play_level.empty()) return check_script(play_level, script_file, slack) ? 0 : 1;
    bool failed = false;
    SearchLimits limits;
    limits.max_states = max_states;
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
        SearchResult shortest = search_shortest(list, limits);
        SearchResult route = shortest;
        if (shortest.outcome == ROUTE_NONE) {
            std::printf("  error: no solution (%ld states searched)\n", shortest.states);
            failed = true;
            continue;
        }
        if (shortest.outcome == ROUTE_FOUND) {
            std::printf("  solution: %ld ticks (%ld states searched)\n", shortest.ticks, shortest.states);
        } else {
            route = search_guided(list, limits);
            if (route.outcome == ROUTE_FOUND) {
                std::printf("  solution: %ld ticks, by a guided search (%ld states; more than %ld for the shortest)\n",
                            route.ticks, route.states, max_states);
            } else {
                std::printf("  solution: not found (more than %ld states)\n", max_states);
                if (must_solve) failed = true;
                continue;
            }
        }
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

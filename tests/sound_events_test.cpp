// SPDX-License-Identifier: MIT
// What the game reports to be heard: along the shipped solutions (played headless, one after
// the other, through the whole game), on the title and help screens and in the pause menu, with
// M muting; and the sound archive, whose absence or damage only makes the game silent.
#include <gtest/gtest.h>

#include <allegro.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

// The names in a state line's "sounds" array, in order.
std::vector<std::string> heard(const std::map<std::string, std::string>& f) {
    std::vector<std::string> names;
    const auto it = f.find("sounds");
    if (it == f.end()) return names;
    const std::string& list = it->second;
    for (size_t at = list.find('"'); at != std::string::npos; at = list.find('"', list.find('"', at + 1) + 1))
        names.push_back(list.substr(at + 1, list.find('"', at + 1) - at - 1));
    return names;
}

int num(const std::map<std::string, std::string>& f, const char* name) { return std::stoi(f.at(name)); }

struct GameRun {
    std::vector<std::map<std::string, std::string>> states;  // one per tick, in order
    std::map<std::string, std::string> win;                  // the win event
    std::map<std::string, int> count;                        // every sound made, by name
};

// The eight shipped solutions played one after the other from the first level to the win.
GameRun play_the_whole_game() {
    const std::string dir = scratch_dir("solutions");
    std::string script;
    for (int level = 1; level <= level_files; ++level)
        script += read_text(std::string(WINGLESS_SOURCE_DIR) + "/data/levels/solutions/Level" +
                            std::to_string(level) + ".script");
    write_file(dir + "/all.script", script);
    const std::string command = "cd '" + content_dir() + "' && '" + WINGLESS_BINARY_DIR +
                                "/wingless-replay' '" + dir + "/all.script' > '" + dir + "/out.jsonl'";
    const int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    GameRun run;
    for (const std::string& line : lines_of(read_text(dir + "/out.jsonl"))) {
        const auto f = json_fields(line);
        if (f.count("event") && f.at("event") == "\"win\"") run.win = f;
        else if (f.count("screen")) run.states.push_back(f);
        else continue;
        for (const std::string& s : heard(f)) run.count[s]++;
    }
    return run;
}

bool has(const std::vector<std::string>& names, const std::string& name) {
    for (const std::string& n : names)
        if (n == name) return true;
    return false;
}

}  // namespace

// Each sound on exactly the ticks the state says it happened: every jump off the ground, every
// jump off a wall, every new hold on a wall, the key as it is taken, the door as the level changes.
TEST(SoundEvents, TheShippedSolutionsAreHeardOnTheTicksThingsHappen) {
    const GameRun run = play_the_whole_game();
    ASSERT_GT(run.states.size(), 1000u);
    ASSERT_FALSE(run.win.empty()) << "the solutions did not win the game";
    EXPECT_EQ(heard(run.win), std::vector<std::string>({"win"}));

    struct Rule {
        const char* sound;
        bool (*happened)(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& now);
    } rules[] = {
        // A fresh jump speed while alive (the fly may land and jump off again in one tick).
        {"jump",
         [](const auto& b, const auto& n) {
             return num(n, "state") == PLAYER_NORMAL && num(n, "vel") == 8 && num(b, "vel") != 9;
         }},
        {"wall_jump",
         [](const auto& b, const auto& n) {
             return num(n, "state") == PLAYER_NORMAL && num(n, "vel") == wall_jump_speed &&
                    num(b, "vel") != wall_jump_speed + 1;
         }},
        // Hanging on a wall now, or a hold used up in this very tick (a wall jump at once).
        {"cling",
         [](const auto& b, const auto& n) {
             return num(b, "state") != PLAYER_WALLGRAB &&
                    (num(n, "state") == PLAYER_WALLGRAB || (num(b, "grab") == 1 && num(n, "grab") == 0));
         }},
        {"key", [](const auto& b, const auto& n) { return num(b, "level") == num(n, "level") && num(b, "key") == 0 && num(n, "key") == 1; }},
        {"door", [](const auto& b, const auto& n) { return num(b, "level") != num(n, "level"); }},
    };
    for (const Rule& r : rules) {
        int happened = 0;
        for (size_t k = 1; k < run.states.size(); ++k) {
            const bool did = r.happened(run.states[k - 1], run.states[k]);
            happened += did;
            EXPECT_EQ(has(heard(run.states[k]), r.sound), did) << r.sound << " at t=" << run.states[k].at("t");
        }
        EXPECT_GT(happened, 0) << r.sound;
        EXPECT_EQ(run.count.at(r.sound), happened) << r.sound << ": one sound each time, never two";
    }
    EXPECT_EQ(run.count.at("door"), level_files - 1);
    EXPECT_EQ(run.count.at("key"), level_files);

    // A landing is heard only where the fly comes down, a step only on the ground.
    for (size_t k = 1; k < run.states.size(); ++k) {
        const auto& before = run.states[k - 1];
        const auto& now = run.states[k];
        // (Either may come in the tick of a jump, which leaves the ground again at its end.)
        const bool on_ground = num(now, "air") == 0 || has(heard(now), "jump");
        if (has(heard(now), "land")) {
            EXPECT_TRUE(num(before, "air") == 1 && on_ground) << now.at("t");
        }
        if (has(heard(now), "step")) {
            EXPECT_TRUE(on_ground) << now.at("t");
        }
    }
    EXPECT_GT(run.count.count("land"), 0u);
    EXPECT_GT(run.count.count("step"), 0u);
    // Nothing the solutions never do: no death, no menu.
    for (const char* quiet : {"death", "game_over", "menu_open", "menu_move", "menu_choose"})
        EXPECT_EQ(run.count.count(quiet), 0u) << quiet;
}

namespace {

class ScreenSounds : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(start_in(g, rec, content_dir()), -1);
        record_sounds(g, rec);
        g.platform.draw_frames = 0;
        release_input(g);
    }
    void TearDown() override {
        release_input(g);
        speed_counter.store(0);
        free_game(g);
    }
    // Ticks through the frame loop (so M is read as in the game), each holding `in`.
    void ticks(int n, const TickInput& in) {
        for (int k = 0; k < n; ++k) {
            hold_input(g.platform.held, in);
            speed_counter.store(1);
            run_frame_pass(g);
        }
        release_input(g);
    }
    GameState g;
    Recorder rec;
};

TickInput pointer(int x, int y, bool button) {
    TickInput in;
    in.mouse_x = x;
    in.mouse_y = y;
    in.button = button;
    return in;
}

TickInput holding(bool TickInput::*which) {
    TickInput in;
    in.*which = true;
    return in;
}

}  // namespace

TEST_F(ScreenSounds, ButtonsAndThePauseMenuAreHeardOncePerAction) {
    const int help_play_x = g.screen_width - g.sprites.btn_play1->w;
    const int help_play_y = g.screen_height - g.sprites.btn_play1->h;
    ticks(3, pointer(100, 260, true));  // Help, held over three ticks: one click
    ticks(1, pointer(help_play_x, help_play_y, false));
    ticks(3, pointer(help_play_x, help_play_y, true));  // Play on the help screen
    ASSERT_EQ(g.screen_state, SCREEN_PLAY);
    ticks(20, TickInput{});
    ticks(3, holding(&TickInput::p));      // the menu opens once
    ticks(6, TickInput{});
    ticks(1, holding(&TickInput::down));   // Options
    ticks(6, TickInput{});
    ticks(1, holding(&TickInput::up));     // Continue
    ticks(6, TickInput{});
    ticks(1, holding(&TickInput::enter));  // taken
    EXPECT_EQ(g.pause.paused, 0);
    EXPECT_EQ(rec.sounds, std::vector<int>({SOUND_HELP, SOUND_PLAY, SOUND_LAND, SOUND_MENU_OPEN, SOUND_MENU_MOVE,
                                            SOUND_MENU_MOVE, SOUND_MENU_CHOOSE}));
}

TEST_F(ScreenSounds, MMutesAndUnmutesOnEveryScreen) {
    ticks(4, holding(&TickInput::m));  // held: one switch
    EXPECT_EQ(g.sound.muted, 1);
    ticks(3, pointer(100, 260, true));  // Help, not heard
    ASSERT_EQ(g.screen_state, SCREEN_HELP);
    ticks(1, holding(&TickInput::m));  // on the help screen: on again
    EXPECT_EQ(g.sound.muted, 0);
    ticks(1, TickInput{});  // let go: the next press switches again
    ticks(1, holding(&TickInput::m));
    EXPECT_EQ(g.sound.muted, 1);
    ticks(3, pointer(g.screen_width - 1, g.screen_height - 1, true));  // Play, not heard
    ASSERT_EQ(g.screen_state, SCREEN_PLAY);
    ticks(20, TickInput{});  // the landing, not heard
    ticks(1, holding(&TickInput::p));
    ticks(2, holding(&TickInput::m));  // in the pause menu: on again
    EXPECT_EQ(g.sound.muted, 0);
    ticks(6, TickInput{});
    ticks(1, holding(&TickInput::down));
    EXPECT_EQ(rec.sounds, std::vector<int>({SOUND_MENU_MOVE}));
}

// The archive may be missing or broken in any way: the game is then silent, shows no message and
// starts as it always does. Only the archive as built gives every sound.
TEST(SoundArchive, MissingOrBrokenGivesASilentGameWithoutAMessage) {
    const std::string built = content_dir() + "/sounds.dat";
    const std::string good = read_text(built);
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
        int found;
    } cases[] = {
        {"missing", false, "", 0},
        {"empty", true, "", 0},
        {"cut short in a sound", true, good.substr(0, good.size() / 2), 0},
        {"cut to its header", true, good.substr(0, 12), 0},
        {"text", true, "not an archive\n", 0},
        {"the picture archive", true, read_text(content_dir() + "/datafile.dat"), 0},
        {"as built", true, good, SOUND_COUNT},
    };
    headless_library();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = copy_content(std::string("sound-archive-") + std::to_string(&c - cases));
        fs::remove(dir + "/sounds.dat");
        if (c.present) write_file(dir + "/sounds.dat", c.bytes);
        SoundSet set;
        EXPECT_EQ(load_sound_set(set, (dir + "/sounds.dat").c_str()), c.found);
        int samples = 0;
        for (const SAMPLE* s : set.samples) {
            if (s == nullptr) continue;
            ++samples;
            EXPECT_EQ(s->freq, 22050);
            EXPECT_EQ(s->bits, 16);
            EXPECT_EQ(s->stereo, 0);
        }
        EXPECT_EQ(samples, c.found);
        release_sound_set(set);

        GameState g;
        Recorder r;
        EXPECT_EQ(start_in(g, r, dir), -1);
        EXPECT_TRUE(r.messages.empty());
        free_game(g);
    }
}

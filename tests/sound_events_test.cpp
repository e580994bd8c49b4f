// SPDX-License-Identifier: MIT
// What the game reports to be heard: along the shipped solutions (played headless, one after
// the other, through the whole game), on the title and help screens and in the pause menu, with
// M muting; and the sound archive, whose absence or damage only makes the game silent.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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


// What says more than what when both come in one moment (a tick and the one after): the lesser
// is then not heard, or cut if it had begun.
const std::map<std::string, std::set<std::string>> outranks = {
    {"wall_jump", {"jump", "cling", "land", "step"}},
    {"jump", {"land", "step"}},
    {"cling", {"land", "step"}},
    {"land", {"step"}},
    {"key", {"land", "step"}},
    {"door", {"key", "wall_jump", "jump", "cling", "land", "step"}},
    {"win", {"key", "wall_jump", "jump", "cling", "land", "step"}},
    {"death", {"key", "wall_jump", "jump", "cling", "land", "step"}},
};

bool outranked(const std::string& sound, const std::vector<std::string>& by) {
    for (const std::string& b : by) {
        const auto it = outranks.find(b);
        if (it != outranks.end() && it->second.count(sound)) return true;
    }
    return false;
}

std::vector<std::string> cut(const std::map<std::string, std::string>& f) {
    std::map<std::string, std::string> as_sounds = {{"sounds", f.count("cut") ? f.at("cut") : "[]"}};
    return heard(as_sounds);
}

}  // namespace

// Each sound on exactly the ticks the state says it happened: every jump off the ground, every
// jump off a wall, every new hold on a wall, the key as it is taken, the door as the level
// changes; unless a sound that says more came in the same moment.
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
        int happened = 0, made = 0;
        for (size_t k = 1; k < run.states.size(); ++k) {
            const bool did = r.happened(run.states[k - 1], run.states[k]);
            happened += did;
            // What says more in this tick keeps it unheard, and so does what came in the one before.
            const bool kept_off = outranked(r.sound, heard(run.states[k])) || outranked(r.sound, heard(run.states[k - 1]));
            made += did && !kept_off;
            EXPECT_EQ(has(heard(run.states[k]), r.sound), did && !kept_off) << r.sound << " at t=" << run.states[k].at("t");
        }
        EXPECT_GT(made, 0) << r.sound;
        EXPECT_EQ(run.count.count(r.sound) ? run.count.at(r.sound) : 0, made) << r.sound << ": one sound each time, never two";
    }
    EXPECT_GT(run.count.at("cling"), 0);

    // A sound begun in the tick before one that says more is cut by it, and nothing else is cut.
    int cuts = 0;
    for (size_t k = 1; k < run.states.size(); ++k) {
        std::vector<std::string> want;
        for (const std::string& before : heard(run.states[k - 1]))
            if (outranked(before, heard(run.states[k]))) want.push_back(before);
        EXPECT_EQ(cut(run.states[k]), want) << "t=" << run.states[k].at("t");
        cuts += static_cast<int>(want.size());
    }
    EXPECT_GT(cuts, 0);

    // One moment, one sound: what is left heard of any two ticks in a row is one sound, but for a
    // key taken on landing and the jump made off the same spot (two things the player did).
    for (size_t k = 1; k < run.states.size(); ++k) {
        std::vector<std::string> left;
        for (const std::string& s : heard(run.states[k - 1]))
            if (!has(cut(run.states[k]), s)) left.push_back(s);
        for (const std::string& s : heard(run.states[k])) left.push_back(s);
        if (left == std::vector<std::string>({"key", "jump"})) continue;
        EXPECT_LE(left.size(), 1u) << "t=" << run.states[k].at("t") << ": " << ::testing::PrintToString(left);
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
    // The early levels' tune on levels 1 to 4, the late levels' after, never held.
    for (const auto& state : run.states) {
        EXPECT_EQ(state.at("music"), num(state, "level") < 4 ? "\"early\"" : "\"late\"") << state.at("t");
        EXPECT_EQ(num(state, "music_on"), 1) << state.at("t");
    }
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
    EXPECT_EQ(rec.cuts, std::vector<int>({SOUND_ALL, SOUND_ALL}));  // each mute cuts what plays
}

// The speaker sign shows for one second after each M, whichever way it switched.
TEST_F(ScreenSounds, MShowsTheSpeakerSignForOneSecond) {
    EXPECT_EQ(g.sound.sign_ticks, 0);
    ticks(1, holding(&TickInput::m));
    EXPECT_EQ(g.sound.sign_ticks, sound_sign_ticks);
    ticks(sound_sign_ticks - 1, TickInput{});
    EXPECT_GT(g.sound.sign_ticks, 0);
    ticks(1, TickInput{});
    EXPECT_EQ(g.sound.sign_ticks, 0);
    ticks(1, holding(&TickInput::m));
    EXPECT_EQ(g.sound.muted, 0);
    EXPECT_EQ(g.sound.sign_ticks, sound_sign_ticks);
}

// The title's tune on the title and help screens, the early levels' in play; the pause menu and M
// hold it, Escape takes the title's back. Each change is asked for once.
TEST_F(ScreenSounds, TheMusicFollowsTheScreenAndHoldsInThePauseMenu) {
    const auto at = [](int tune, int playing) { return tune * 2 + playing; };
    ticks(1, TickInput{});
    ticks(3, pointer(100, 260, true));  // Help
    ASSERT_EQ(g.screen_state, SCREEN_HELP);
    ticks(3, pointer(g.screen_width - 1, g.screen_height - 1, true));  // Play
    ASSERT_EQ(g.screen_state, SCREEN_PLAY);
    ticks(20, TickInput{});
    ticks(1, holding(&TickInput::p));
    ticks(6, TickInput{});
    ticks(1, holding(&TickInput::enter));  // Continue
    ASSERT_EQ(g.pause.paused, 0);
    ticks(1, holding(&TickInput::m));
    ticks(1, TickInput{});
    ticks(1, holding(&TickInput::m));
    ticks(1, holding(&TickInput::esc));
    ASSERT_EQ(g.screen_state, SCREEN_TITLE);
    EXPECT_EQ(rec.music, std::vector<int>({at(MUSIC_TITLE, 1), at(MUSIC_EARLY, 1), at(MUSIC_EARLY, 0), at(MUSIC_EARLY, 1),
                                           at(MUSIC_EARLY, 0), at(MUSIC_EARLY, 1), at(MUSIC_TITLE, 1)}));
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

// The samples are played from the archive's bytes as read: frame for frame what the library's
// own reader makes of the archives as built.
TEST(SoundArchive, TheSamplesAreTheLibrarysOwnReadingOfTheArchives) {
    headless_library();
    SoundSet set;
    MusicSet music;
    ASSERT_EQ(load_sound_set(set, (content_dir() + "/sounds.dat").c_str()), SOUND_COUNT);
    ASSERT_EQ(load_music_set(music, (content_dir() + "/music.dat").c_str()), MUSIC_COUNT);
    const struct {
        const char* archive;
        const char* const* names;
        SAMPLE* const* samples;
        int count;
    } sets[] = {{"sounds.dat", sound_names, set.samples, SOUND_COUNT}, {"music.dat", music_names, music.tunes, MUSIC_COUNT}};
    for (const auto& c : sets) {
        DATAFILE* d = load_datafile((content_dir() + "/" + c.archive).c_str());
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < c.count; ++i) {
            SCOPED_TRACE(c.names[i]);
            const DATAFILE* o = find_datafile_object(d, c.names[i]);
            ASSERT_NE(o, nullptr);
            const SAMPLE* want = static_cast<const SAMPLE*>(o->dat);
            const SAMPLE* got = c.samples[i];
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(got->bits, want->bits);
            EXPECT_EQ(got->stereo, want->stereo);
            EXPECT_EQ(got->freq, want->freq);
            ASSERT_EQ(got->len, want->len);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(got->data) % 2, 0u);
            EXPECT_EQ(std::memcmp(got->data, want->data, got->len * 2), 0);
        }
        unload_datafile(d);
    }
    release_sound_set(set);
    release_music_set(music);
}

// A music archive that is missing, broken or holds no tune gives no music and changes nothing
// else: no message, the same start.
TEST(MusicArchive, MissingOrBrokenGivesNoMusicWithoutAMessage) {
    const std::string sounds = read_text(content_dir() + "/sounds.dat");
    struct Case {
        const char* name;
        bool present;
        std::string bytes;
    } cases[] = {
        {"missing", false, ""},
        {"empty", true, ""},
        {"text", true, "not an archive\n"},
        {"cut short", true, sounds.substr(0, sounds.size() / 3)},
        {"an archive without the tunes", true, sounds},
    };
    headless_library();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = copy_content(std::string("music-archive-") + std::to_string(&c - cases));
        fs::remove(dir + "/music.dat");
        if (c.present) write_file(dir + "/music.dat", c.bytes);
        MusicSet music;
        EXPECT_EQ(load_music_set(music, (dir + "/music.dat").c_str()), 0);
        for (const SAMPLE* s : music.tunes) EXPECT_EQ(s, nullptr);
        release_music_set(music);

        GameState g;
        Recorder r;
        EXPECT_EQ(start_in(g, r, dir), -1);
        EXPECT_TRUE(r.messages.empty());
        free_game(g);
    }
}

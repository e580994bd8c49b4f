// SPDX-License-Identifier: MIT
#include "content/content.h"

#include <allegro.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "content/content_check.h"
#include "main/game.h"

// Fills the sprite set from checked picture files and one archive, then puts levels into play with
// those pictures. An archive picture is known by its index in this table, which archive_slot turns
// into a field of the set; loading, naming, the opacity scan and release all rely on that pairing,
// so a name moved here must move there too. Sprites are loaded before levels, because binding
// copies the picture pointers into the level objects and the player. A full set and a single
// staged level both go through ready_levels, and stage_level then starts play at once.
const char* const archive_names[39] = {
    "fly_stand",    "wood_crate",   "dirt_ground",  "gold_key",     "grass_platform",
    "btn_play1",    "btn_play2",    "menu_title",   "btn_help1",    "btn_help2",
    "bac_bluesky",  "fly_walkr1",   "fly_walkr2",   "fly_walkr3",   "fly_walkr4",
    "fly_walkr5",   "fly_walkr6",   "fly_walkl1",   "fly_walkl2",   "fly_walkl3",
    "fly_walkl4",   "fly_walkl5",   "fly_walkl6",   "fly_die",      "fly_jumpr",
    "fly_jumpl",    "fly_grabr",    "fly_grabl",    "robot_standl", "robot_standr",
    "robot_walkl1", "robot_walkl2", "robot_walkl3", "robot_walkl4", "robot_walkr1",
    "robot_walkr2", "robot_walkr3", "robot_walkr4", "mouse_cursor",
};

namespace {

// The field of the set that holds each archive name, in the catalogue's order.
BITMAP** archive_slot(SpriteSet& s, int i) {
    // Built anew on each call, since the addresses point into the set that was passed in.
    BITMAP** first[] = {
        &s.fly_stand,      &s.wood_crate,     &s.dirt_ground,    &s.gold_key,
        &s.grass_platform, &s.btn_play1,      &s.btn_play2,      &s.menu_title,
        &s.btn_help1,      &s.btn_help2,      &s.bac_bluesky,
    };
    // The tests run in rising order and each relies on the ones before it having failed. Index 13
    // passes the first, falls under 17 and gives fly_walkr[2], which matches the name fly_walkr3.
    if (i < 11) return first[i];
    if (i < 17) return &s.fly_walkr[i - 11];
    if (i < 23) return &s.fly_walkl[i - 17];
    switch (i) {
        case 23: return &s.fly_die;
        case 24: return &s.fly_jumpr;
        case 25: return &s.fly_jumpl;
        case 26: return &s.fly_grabr;
        case 27: return &s.fly_grabl;
        case 28: return &s.robot_standl;
        case 29: return &s.robot_standr;
        default: break;
    }
    if (i < 34) return &s.robot_walkl[i - 30];
    if (i < 38) return &s.robot_walkr[i - 34];
    // Reached by 38, but a larger index would land here too, so callers keep to 0 to 38.
    return &s.mouse_cursor;
}

// A file that fails the checks is one the library cannot load safely: it fails like a missing one.
BITMAP* load_image(const char* file) {
    if (check_bitmap_file(file) != CHECK_OK) return nullptr;
    // The library fills only the colours the file's table holds; a table may be shorter than the
    // pixel values, and those pixels are black rather than whatever memory held.
    PALETTE colours = {};
    return load_bitmap(file, colours);
}

// Null stands for a failed check as well as a failed load. The caller owns the result and gives it
// back with unload_datafile.
DATAFILE* load_archive(const char* file) {
    if (check_archive_file(file) != CHECK_OK) return nullptr;
    return load_datafile(file);
}

// One box for the missing names that have no message of their own, a few names a line.
std::string missing_names_text(const std::vector<const char*>& names) {
    std::string text = "Unable to load ";
    // Counts the characters on the current line, starting at the 15 of the opening words.
    size_t line = text.size();
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string word = names[i] + std::string(i + 1 < names.size() ? "," : ".");
        // The 1 is the space before the word. At 48 characters an 11-character word still fits, 48
        // + 1 + 11 = 60; at 49 it starts a new line. The first name stays on the opening line
        // whatever its length.
        if (i > 0 && line + 1 + word.size() > 60) {
            text += "\n";
            line = 0;
        } else if (i > 0) {
            text += " ";
            ++line;
        }
        text += word;
        line += word.size();
    }
    return text + "\n";
}

}  // namespace

const char* sprite_name(const SpriteSet& s, const BITMAP* bmp) {
    // Slots that are not loaded hold null, so a null picture would otherwise match the first empty
    // one.
    if (bmp == nullptr) return nullptr;
    // archive_slot takes a set it may change; here the slots are just read.
    SpriteSet& m = const_cast<SpriteSet&>(s);
    for (int i = 0; i < 39; ++i)
        if (*archive_slot(m, i) == bmp) return archive_names[i];
    if (bmp == s.goal_image) return "goal.bmp";
    if (bmp == s.sign_image) return "sign.bmp";
    if (bmp == s.textbox_image) return "textbox2.bmp";
    if (bmp == s.instructions_image) return "instructions.bmp";
    if (bmp == s.taken_marker) return "taken_marker";
    return nullptr;
}

int load_sprite_set(GameState& g) {
    SpriteSet& s = g.sprites;

    s.goal_image = load_image("goal.bmp");
    if (s.goal_image == nullptr) {
        show_message(g, "ERROR:\nUnable to load goal.bmp");
        return -1;
    }

    // Stored in the set at once, because the archive slots filled below point into its memory and
    // it must outlive them.
    s.sprite_archive = load_archive("datafile.dat");
    if (s.sprite_archive == nullptr) {
        show_message(g, "Unable to load 'datafile.dat'.\n");
        return -1;
    }

    // Every name is looked up and every missing one named: the checked ones each in a box of its
    // own, the others together in one; only a picture that is a bitmap counts.
    bool missing = false;
    std::vector<const char*> others;
    for (int i = 0; i < 39; ++i) {
        DATAFILE* d = find_datafile_object(s.sprite_archive, archive_names[i]);
        // The data pointer is a BITMAP only for this object type; an object of another type under
        // the right name counts as missing.
        BITMAP* bmp = (d != nullptr && d->type == DAT_BITMAP) ? static_cast<BITMAP*>(d->dat) : nullptr;
        *archive_slot(s, i) = bmp;
        if (bmp != nullptr) continue;
        missing = true;
        if (i < checked_archive_names) {
            const std::string text = std::string("Unable to load ") + archive_names[i] + ".\n";
            show_message(g, text.c_str());
        } else {
            others.push_back(archive_names[i]);
        }
    }
    if (!others.empty()) show_message(g, missing_names_text(others).c_str());
    if (missing) return -1;

    s.textbox_image = load_image("textbox2.bmp");
    s.sign_image = load_image("sign.bmp");
    s.instructions_image = load_image("instructions.bmp");
    const struct {
        BITMAP* image;
        const char* file;
    } checks[] = {
        {s.sign_image, "sign.bmp"},
        {s.textbox_image, "textbox2.bmp"},
        {s.instructions_image, "instructions.bmp"},
    };
    // All three files have been tried by now, but the first missing one in this order ends the
    // loading with one message. What was loaded stays in the set, where release_sprite_set can
    // free it.
    for (const auto& c : checks) {
        if (c.image == nullptr) {
            const std::string text = std::string("ERROR:\nUnable to load ") + c.file;
            show_message(g, text.c_str());
            return -1;
        }
    }

    // A picture without pixels, told apart by its address: sprite_name recognises it by that.
    s.taken_marker = create_bitmap(0, 0);
    // Must come after the slots and file pictures are filled, as it reads their pixels.
    note_opaque_pictures(s);
    return 0;
}

// Stops at the first mask pixel. A picture without pixels counts as opaque, as no pixel is found
// to say otherwise.
bool fully_opaque(BITMAP* bmp) {
    const int mask = bitmap_mask_color(bmp);
    if (is_memory_bitmap(bmp) && bitmap_color_depth(bmp) == 32) {
        // Read row by row: every picture is looked at when the game starts.
        const uint32_t want = static_cast<uint32_t>(mask);
        for (int y = 0; y < bmp->h; ++y) {
            const unsigned char* row = bmp->line[y];
            for (int x = 0; x < bmp->w; ++x) {
                uint32_t c;
                // Copied byte by byte into c, so the row needs no particular alignment. All 32
                // bits are compared: a pixel with the mask's colour but a different top byte is
                // not a mask pixel.
                std::memcpy(&c, row + 4 * x, sizeof c);
                if (c == want) return false;
            }
        }
        return true;
    }
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x)
            if (getpixel(bmp, x, y) == mask) return false;
    return true;
}

void note_opaque_pictures(SpriteSet& s) {
    // Emptied first, so a second run neither repeats pictures nor keeps pointers from an earlier
    // load.
    s.opaque.clear();
    std::vector<BITMAP*> pictures{s.goal_image, s.textbox_image, s.sign_image, s.instructions_image};
    for (int i = 0; i < 39; ++i) pictures.push_back(*archive_slot(s, i));
    for (BITMAP* bmp : pictures)
        if (bmp != nullptr && fully_opaque(bmp)) s.opaque.push_back(bmp);
}

// Destroys just the five bitmaps the set owns; the archive's are freed with it by unload_datafile,
// and destroying them here too would free them twice. Every pointer ends null, so a second call
// does nothing. Sprites already bound to level objects or the player are not reset and must not be
// drawn afterwards.
void release_sprite_set(SpriteSet& s) {
    BITMAP** owned[] = {&s.goal_image, &s.textbox_image, &s.sign_image, &s.instructions_image,
                        &s.taken_marker};
    for (BITMAP** b : owned) {
        if (*b != nullptr) destroy_bitmap(*b);
        *b = nullptr;
    }
    for (int i = 0; i < 39; ++i) *archive_slot(s, i) = nullptr;
    s.opaque.clear();
    if (s.sprite_archive != nullptr) unload_datafile(s.sprite_archive);
    s.sprite_archive = nullptr;
}

// Finds the picture by the name its kind gives, first among the archive names, then the two bitmap
// files. Null can mean an unknown type, an unknown name or a picture that is not loaded.
BITMAP* kind_sprite(const SpriteSet& s, int type) {
    const ObjectKind* k = kind_of(type);
    if (k == nullptr) return nullptr;
    SpriteSet& m = const_cast<SpriteSet&>(s);
    for (int i = 0; i < 39; ++i)
        if (std::strcmp(archive_names[i], k->picture) == 0) return *archive_slot(m, i);
    const struct {
        const char* file;
        BITMAP* image;
    } files[] = {{"goal.bmp", s.goal_image}, {"sign.bmp", s.sign_image}};
    for (const auto& f : files)
        if (std::strcmp(f.file, k->picture) == 0) return f.image;
    return nullptr;
}

void bind_level_sprites(GameState& g, int slot) {
    // Looked up once per type, so the name search is not repeated for each object. Entry 0 is
    // unused, as types start at 1.
    BITMAP* by_type[object_kind_count + 1] = {};
    for (int type = 1; type <= object_kind_count; ++type) by_type[type] = kind_sprite(g.sprites, type);
    std::vector<object>& list = g.level_set.levels[slot].object_list;
    // Relies on object_count, which must be set beforehand and not exceed the list's size.
    for (int i = 0; i < g.level_set.object_count[slot]; ++i) {
        object& o = list[static_cast<size_t>(i)];
        // An object of a type outside the range keeps the sprite it had.
        if (o.type >= 1 && o.type <= object_kind_count) o.sprite = by_type[o.type];
    }
}

void ready_levels(GameState& g, int levels) {
    init_pause_tables(g.pause);
    for (int slot = 0; slot < levels; ++slot) {
        // Set before binding, which loops up to this count.
        g.level_set.object_count[slot] = static_cast<int>(g.level_set.levels[slot].object_list.size());
        bind_level_sprites(g, slot);
    }
    g.level_set.last_level = levels - 1;
    init_robot_table(g);
    fill_player_frames(g);
    const BITMAP* fly = g.sprites.fly_stand;
    // Without pictures the box falls back to fly_size, so a headless run still has a fly with a
    // size.
    g.ps.player.w = fly != nullptr ? fly->w : fly_size;
    g.ps.player.h = fly != nullptr ? fly->h : fly_size;
    g.ps.player.sprite = g.sprites.fly_stand;
}

void stage_level(GameState& g, const std::vector<object>& list) {
    g.level_set.levels[0].object_list = list;
    // The old state is replaced before ready_levels runs: that call fills the pause tables and the
    // player's box, which a later reset would wipe out.
    g.progress = LevelProgress{};
    g.ps = PlayerState{};
    g.sign = SignState{};
    g.pause = PauseMenu{};
    g.quit_flag = 0;
    g.end_status = -1;
    ready_levels(g, 1);
    g.screen_state = SCREEN_PLAY;  // an empty level is shown too (the editor draws one)
    start_game(g);
}

int load_level_set(GameState& g) {
    // The plain fields already hold their start values (GameState's initialisers); a fresh record
    // is what the game starts from.
    for (int& k : g.progress.key_index) k = -1;
    g.progress.current_level = 0;

    for (int k = 1; k <= level_files; ++k) {
        // Files count from 1 and slots from 0: Level3.kmp goes into slot 2.
        const int slot = k - 1;
        MAP& map = g.level_set.levels[slot];
        const std::string file = "Level" + std::to_string(k) + ".kmp";
        const int result = load_map(map, file.c_str());
        // A level that reads but holds nothing cannot be played: it fails like a missing one.
        if (result < 0 || map.object_list.empty()) {
            const std::string text = "Error loading level " + std::to_string(k) + "!";
            show_message(g, text.c_str());
            if (k > 1) {
                release_levels(g);
                return 1;
            }
        }
    }
    // Runs once all the lists are in place, since it takes the object counts from their sizes.
    ready_levels(g, level_files);

    g.back_buffer = create_bitmap(g.screen_width, g.screen_height);
    if (g.back_buffer == nullptr) {
        show_message(g, "ERROR:\nUnable to create the back buffer");
        release_levels(g);
        return 1;
    }
    // A new bitmap's memory is not cleared by the library, so it is blanked before use.
    clear_bitmap(g.back_buffer);

    g.pause.pause_cursor = 0;
    g.pause.pause_repeat = 0;
    return 0;
}

void release_levels(GameState& g) {
    for (int slot = level_slots - 1; slot >= 0; --slot) {
        // Swapping with an empty vector hands the memory back when the temporary dies; clear()
        // would keep the capacity. The loop covers all ten slots, including the two that no level
        // file fills.
        std::vector<object>().swap(g.level_set.levels[slot].object_list);
        g.level_set.object_count[slot] = 0;
    }
    std::string().swap(g.sign.sign_text);
}

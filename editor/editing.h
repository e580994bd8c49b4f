// SPDX-License-Identifier: MIT
// The level editor's operations, without a window: the level being edited, every state it has
// been in this session (undo and redo), and its file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "map/map.h"

const int grid_step = 8;

// A level as the editor holds it. The file keeps the fly's start once for the whole level; the
// reader copies it into every object, and so does the editor after each change.
struct EditLevel {
    std::vector<object> objects;  // in file order: the game indexes robots and the key by position
    int start_x = 40;
    int start_y = 380;
    std::vector<int> selection;   // what was picked while this state was shown: undo and redo
                                  // bring it back with the state (never written to the file)
};

struct Editor {
    std::string path;
    std::vector<EditLevel> history{EditLevel{}};  // every state of the session, the first as opened
    size_t at = 0;                                // the state shown
    size_t saved_at = 0;                          // the state the file holds (the first when there is
                                                  // no file: nothing to lose); npos when none does
    bool file_exists = false;
    bool may_overwrite = true;                    // false: the file is there but could not be read
    std::string header;                           // the file's leading comment lines, kept on save
    std::vector<std::string> notes;               // the comment lines before each object's section,
                                                  // by place in the file; the last ones after them
    size_t kept_at = static_cast<size_t>(-1);     // the state the recovery file holds
    // The file as this session last read or wrote it: a save over anything else asks first.
    bool had_file = false;
    std::string had_text;
    // The recovery file this session wrote, and what it wrote there last: it removes no other.
    std::string kept_file;
    std::string kept_text;
};

enum {
    OPEN_OK = 0,      // read; the level is the file's
    OPEN_NEW = 1,     // no such file: an empty level, written on the first save
    OPEN_REFUSED = 2  // there is a file, but not one the game reads: an empty level, and the
                      // file is not overwritten
};

// Opens a level file; message says what happened in words for the status line.
int open_level(Editor& e, const std::string& path, std::string& message);

const EditLevel& current(const Editor& e);
// The selection goes with the state shown.
void keep_selection(Editor& e, const std::vector<int>& selection);
bool unsaved(const Editor& e);


// Each change is one step of the history and drops the redo steps. Each returns false (and
// changes nothing) when the index is out of range or nothing would change.
bool place_object(Editor& e, int type, int x, int y);  // the new object goes at the end
bool move_object(Editor& e, int index, int x, int y);
bool delete_object(Editor& e, int index);
bool set_sign_text(Editor& e, int index, int text);
bool move_start(Editor& e, int x, int y);
// A group of objects changed as one step; the indices are list positions, each once.
// Moves them by (dx, dy), the move cut short where it would take one of them out of the level
// (one already outside may stay where it is); false when nothing moves.
bool move_objects(Editor& e, const std::vector<int>& which, long long dx, long long dy);
// The same move on a level of one's own (the one shown during a drag).
bool shift_objects(EditLevel& l, const std::vector<int>& which, long long dx, long long dy);
bool delete_objects(Editor& e, const std::vector<int>& which);
// Appends copies of these objects; false when there are none.
bool add_objects(Editor& e, const std::vector<object>& added);
bool undo(Editor& e);
bool redo(Editor& e);

// The nearest multiple of the grid step, or v itself without the grid.
int snap(int v, bool grid);
// The top of a box of height h whose feet (its bottom edge) snap to the grid: a robot placed on
// the grid stands on the ground.
int snap_feet(int y, int h, bool grid);
// The top of a box at x, y of size w, h (its feet on the grid) set on the solid object under it
// whose top is less than two grid steps from its feet (the nearest, not the object `skip`); y when
// there is none. A robot dropped a little above or into the ground stands on it, where the grid
// alone may leave it a step off.
int onto_ground(const EditLevel& l, int x, int y, int w, int h, int skip = -1);

// The level's area: what the game shows. Drags keep objects inside it.
const int level_w = 640, level_h = 480;

// The topmost object whose box holds the point (later objects are drawn over earlier ones), or -1.
int object_at(const EditLevel& l, int x, int y);

// The level file's text: the kept header, MAIN, then one section per object in list order, the
// kept comments before the sections at the same places, and the last ones at the end.
std::string level_text(const EditLevel& l, const std::string& header, const std::vector<std::string>& notes = {});

// Why the game would refuse to load this level, or "" when it would load it.
std::string refusal(const EditLevel& l, const std::string& text);

// Writes the level beside its file and renames it over the file, after reading the written copy
// back with the game's reader; the file keeps its permissions, and one the user could not write
// is refused. A file changed by someone else since this session read or wrote it is replaced
// only when `replace_changed` is set. False with the reason in message when nothing was written.
bool save_level(Editor& e, std::string& message, bool replace_changed = false);

// Someone else (another editor, another program) has written the level's file since this session
// read or wrote it, or made one where there was none.
bool changed_on_disk(const Editor& e);

// Saves under another name (its folders made when missing); from then on the level is that file.
// A directory or a file there that is not a level is refused, and the level stays as it was.
// Another file already there (not the level's own) is replaced only when `replace` is set:
// without it nothing is written and message says what is there.
bool save_as(Editor& e, const std::string& path, std::string& message, bool replace = false);
// There is a file at path other than the level's own: Save As there would replace it.
bool other_file_at(const Editor& e, const std::string& path);

// Text typed into the window is kept in UTF-8, file names too; positions in it are byte offsets
// at the start of a character.
// The character c (a Unicode value) appended in UTF-8; false, with nothing appended, for a control
// character or a value that is no character.
bool append_utf8(std::string& s, int c);
// The start of the character after, or before, the one at byte `at`.
size_t next_char(const std::string& s, size_t at);
size_t prev_char(const std::string& s, size_t at);
// The number of characters of s (each shown one glyph wide).
size_t char_count(const std::string& s);
// The byte offset of character n of s (its size when it has fewer).
size_t char_offset(const std::string& s, size_t n);

// The line a name is typed on, its cursor a byte offset into the text.
struct NameLine {
    std::string text;
    size_t cursor = 0;
};
// One key of the library's key buffer on the line: a character (Unicode) is put in at the
// cursor; Left, Right, Home and End move the cursor and Backspace and Delete remove a character,
// all by characters, never by bytes. False when the key is none of these.
bool edit_name(NameLine& line, int scancode, int character);

// The player's own level folder: $XDG_DATA_HOME/wingless/levels, or ~/.local/share/wingless/levels.
std::string user_level_dir();
// The name Save As proposes: the level's own when its folder can be written, else the same name
// in the player's level folder.
std::string proposed_name(const Editor& e);
// Makes a folder and the folders above it; false when one cannot be made.
bool make_dirs(const std::string& dir);

// Unsaved changes are kept in a recovery file of their own, one per level file, in
// $XDG_STATE_HOME/wingless (or ~/.local/state/wingless), until the level is saved or they are
// thrown away. When another session's changes to the same level are kept there, a session keeps
// its own beside it (the same name and .2, .3, ...); each removes only the file it wrote.
std::string recovery_file(const std::string& level_path);
// Writes the state shown when it is unsaved and not kept yet (or when its file no longer holds
// it); drops this session's file when nothing is unsaved. False when it could not be written.
bool keep_unsaved(Editor& e);
// The unsaved state shown is in this session's recovery file now, as read from it.
bool kept_now(const Editor& e);
// The recovery file this session writes, or would write first.
std::string kept_file_name(const Editor& e);
// Removes this session's recovery file, if it still holds what this session wrote.
void drop_own_kept(Editor& e);
// A kept level for this file, if there is one the game's reader reads; when holds its time and
// file (if asked) the recovery file it came from.
bool kept_level(const std::string& level_path, EditLevel& out, long long& when, std::string* file = nullptr);
// The recovery file offered and restored: this session's own from now on.
void adopt_kept(Editor& e, const std::string& file);
// Throws away a kept level offered (the player's choice).
void drop_kept_file(const std::string& file);
// The file holds exactly this text (a kept level still there as it was written).
bool file_holds(const std::string& path, const std::string& text);
// A file's whole text, "" when it cannot be read.
std::string text_of(const std::string& path);
// Makes a whole level the next state (one undo step), as after a change.
void replace_level(Editor& e, const EditLevel& l);

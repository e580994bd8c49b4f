// SPDX-License-Identifier: MIT
// Runs each scripted replay of tests/replay/ through wingless-replay and checks its expectations.
//
// A case file holds, after a description, blocks opened by `--- ` lines:
//   --- level N start X Y    the level file LevelN.kmp, one object per line:
//                            TYPE X Y W H [solid[=S]] [text=T]   (TYPE a name or a number)
//   --- file NAME            a file written as it stands into the content directory
//   --- nocontent            run in an empty directory
//   --- args ARGS            arguments put before the script
//   --- script               the input script
//   --- expect               one expectation per line:
//       k=v k=v ...          some output line holds all these values (JSON text, compared as written);
//                            t=A..B asks it of every tick from A to B; a bare key only asks for the key
//       none k=v ...         no output line holds them all
//       exit=N               the exit status (0 when not given)
//       stderr~TEXT          the error output contains TEXT
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they are in the file. A file that cannot be opened gives an empty
// string.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A line end at the very end adds no extra entry, while empty lines in between are kept as empty
// strings.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

// Also drops the carriage return that lines_of leaves on files with CRLF line ends. A line of
// blanks alone gives an empty string.
std::string trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return "";
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Splits at blanks outside quotes and brackets.
std::vector<std::string> words(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    // Blanks split only at depth zero and outside quotes, so a="x y" b=[1, 2] gives two words.
    // Quotes and brackets stay in the word, because values are later compared as written.
    int depth = 0;
    bool quoted = false;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (quoted) {
            cur += c;
            // The character after a backslash is copied without being looked at, so an escaped
            // quote does not end the string.
            if (c == '\\' && i + 1 < s.size()) cur += s[++i];
            else if (c == '"') quoted = false;
            continue;
        }
        if ((c == ' ' || c == '\t') && depth == 0) {
            // An empty word is dropped, so a run of blanks splits like a single one.
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
            continue;
        }
        if (c == '"') quoted = true;
        if (c == '[') ++depth;
        if (c == ']') --depth;
        cur += c;
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

// The top-level keys of one flat JSON object line, each with its value's text as written.
std::map<std::string, std::string> json_fields(const std::string& line) {
    std::map<std::string, std::string> f;
    // A line without a brace gives an empty map, which meets no expectation that names a key.
    size_t i = line.find('{');
    if (i == std::string::npos) return f;
    ++i;
    // Expects no blanks around the punctuation. In {"t":3,"p":[1,2]} the value of t ends at the
    // first comma, while the comma inside the brackets is kept and p becomes [1,2].
    while (i < line.size() && line[i] == '"') {
        const size_t key_end = line.find('"', i + 1);
        if (key_end == std::string::npos) break;
        const std::string name = line.substr(i + 1, key_end - i - 1);
        i = key_end + 2;  // past the quote and the colon
        const size_t start = i;
        int depth = 0;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            const char c = line[i];
            if (quoted) {
                // Skips the escaped character, so that \" does not close the string.
                if (c == '\\') ++i;
                else if (c == '"') quoted = false;
            } else if (c == '"') {
                quoted = true;
            } else if (c == '[') {
                ++depth;
            } else if (c == ']') {
                --depth;
            } else if ((c == ',' || c == '}') && depth == 0) {
                break;
            }
        }
        f[name] = line.substr(start, i - start);
        // Steps over the comma to the next key's quote, or over the closing brace, which ends the
        // loop.
        ++i;
    }
    return f;
}

// Known names are looked up first; other words are read as a number, so "goal" and "5" both give
// 5. A word that is neither makes std::stoi throw.
int type_code(const std::string& word) {
    static const std::map<std::string, int> names = {{"crate", 1}, {"ground", 2},   {"key", 3},  {"platform", 4},
                                                     {"goal", 5},  {"robot", 6},    {"sign", 7}};
    const auto it = names.find(word);
    return it != names.end() ? it->second : std::stoi(word);
}

// A level file from the compact object lines.
std::string level_file(int start_x, int start_y, const std::vector<std::string>& objects) {
    std::ostringstream ini;
    ini << "[MAIN]\nobjects = " << objects.size() << "\nplayerx = " << start_x << "\nplayery = " << start_y << "\n";
    for (size_t k = 0; k < objects.size(); ++k) {
        const std::vector<std::string> w = words(objects[k]);
        if (w.size() < 5) ADD_FAILURE() << "object needs TYPE X Y W H: " << objects[k];
        // The short line was reported just above; skipping it keeps w[1] to w[4] below from
        // reading past the end.
        if (w.size() < 5) continue;
        // Position and size are copied as text, not parsed, so a case can hand the game numbers
        // that fit no int.
        ini << "[object-" << k + 1 << "]\ntype = " << type_code(w[0]) << "\nx = " << w[1] << "\ny = " << w[2]
            << "\nw = " << w[3] << "\nh = " << w[4] << "\n";
        // The optional words may come in any order after the first five.
        for (size_t j = 5; j < w.size(); ++j) {
            if (w[j] == "solid") ini << "solid = 1\n";
            else if (w[j].rfind("solid=", 0) == 0) ini << "solid = " << w[j].substr(6) << "\n";
            else if (w[j].rfind("text=", 0) == 0) ini << "text = " << w[j].substr(5) << "\n";
            else ADD_FAILURE() << "unknown object word " << w[j];
        }
    }
    return ini.str();
}

// What one case file asks for. Files are keyed by name, so of two blocks for the same file the
// later one wins.
struct Case {
    std::map<std::string, std::string> files;
    bool no_content = false;
    std::string args;
    std::string script;
    std::vector<std::string> expect;
};

// Reads line by line: a header opens a block, the lines after it gather in body, and the next
// header or the end of the text closes the block, which is when its content is stored.
Case read_case(const fs::path& path) {
    Case c;
    std::string block;  // the open block's header
    std::vector<std::string> body;
    // Stores the block by the first word of its header. nocontent and args have no branch here
    // because they take effect as soon as their header is read.
    auto close = [&]() {
        std::istringstream h(block);
        std::string kind;
        h >> kind;
        std::string joined;
        for (const std::string& l : body) joined += l + "\n";
        if (kind == "level") {
            int n = 0, x = 0, y = 0;
            std::string start;
            // For "level 2 start 300 424" this reads 2, skips over the word start, then takes 300
            // and 424.
            h >> n >> start >> x >> y;
            std::vector<std::string> objects;
            for (const std::string& l : body) {
                // In object lines a # starts a comment wherever it stands. Without one, find gives
                // npos and substr keeps the whole line.
                const std::string t = trim(l.substr(0, l.find('#')));
                if (!t.empty()) objects.push_back(t);
            }
            c.files["Level" + std::to_string(n) + ".kmp"] = level_file(x, y, objects);
        } else if (kind == "file") {
            std::string name;
            h >> name;
            // Kept without trimming or removing comments, since the file has to reach the game as
            // written.
            c.files[name] = joined;
        } else if (kind == "script") {
            c.script = joined;
        } else if (kind == "expect") {
            for (const std::string& l : body) {
                // Here a comment needs a blank before its #, and the cut is made at the last such
                // place, so a value like a#b stays whole.
                const std::string t = trim(l.substr(0, l.rfind(" #") == std::string::npos ? l.size() : l.rfind(" #")));
                if (!t.empty() && t[0] != '#') c.expect.push_back(t);
            }
        }
        body.clear();
    };
    for (const std::string& line : lines_of(read_text(path))) {
        if (line.rfind("--- ", 0) == 0) {
            // There is nothing to close at the first header.
            if (!block.empty()) close();
            block = trim(line.substr(4));
            if (block == "nocontent") c.no_content = true;
            if (block.rfind("args", 0) == 0) c.args = trim(block.substr(4));
            continue;
        }
        // Lines before the first header are the description and are dropped.
        if (!block.empty()) body.push_back(line);
    }
    // The last block has no header after it to close it.
    if (!block.empty()) close();
    return c;
}

// Each wanted word is split at its first =, so a value may hold further ones. Without an = only
// the key has to exist. Values are compared as text: 1 does not match 1.0.
bool holds(const std::map<std::string, std::string>& fields, const std::vector<std::string>& wants) {
    for (const std::string& w : wants) {
        const size_t eq = w.find('=');
        const auto it = fields.find(w.substr(0, eq));
        if (it == fields.end()) return false;
        if (eq != std::string::npos && it->second != w.substr(eq + 1)) return false;
    }
    return true;
}

std::vector<std::string> replay_cases() {
    std::vector<std::string> names;
    const fs::path dir = fs::path(WINGLESS_SOURCE_DIR) / "tests" / "replay";
    // Without the directory the list is empty, where directory_iterator would throw.
    if (fs::exists(dir))
        for (const auto& e : fs::directory_iterator(dir))
            if (e.path().extension() == ".replay") names.push_back(e.path().stem().string());
    // Directory order is unspecified; sorting keeps the order of the tests the same on each
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

// The parameter is the name of a case file without its extension.
class Replay : public ::testing::TestWithParam<std::string> {};

// Builds a directory for the case, runs the tool in it through the shell, reads the output back
// from files and checks the expectations one by one. These checks do not stop at a failure, so one
// run shows all that went wrong.
TEST_P(Replay, MeetsItsExpectations) {
    const std::string name = GetParam();
    const Case c = read_case(fs::path(WINGLESS_SOURCE_DIR) / "tests" / "replay" / (name + ".replay"));

    std::string dir;
    if (c.no_content) {
        dir = scratch_dir("replay-" + name);
    } else {
        dir = copy_content("replay-" + name);
    }
    // Written after the copy, so that the case's own levels replace copied ones of the same name.
    for (const auto& f : c.files) write_file(dir + "/" + f.first, f.second);
    write_file(dir + "/script.txt", c.script);

    const std::string tool = std::string(WINGLESS_BINARY_DIR) + "/wingless-replay";
    // The tool runs inside the case's directory, where its output files also land. The arguments
    // are left unquoted so that the shell splits them into words.
    const std::string command = "cd '" + dir + "' && '" + tool + "' " + c.args +
                                " script.txt > out.jsonl 2> err.txt";
    const int raw = std::system(command.c_str());
    // WEXITSTATUS has a meaning only for a process that ended normally, so this is checked first.
    ASSERT_TRUE(WIFEXITED(raw)) << command;
    const int status = WEXITSTATUS(raw);
    const std::vector<std::string> out = lines_of(read_text(dir + "/out.jsonl"));
    const std::string err = read_text(dir + "/err.txt");
    std::vector<std::map<std::string, std::string>> parsed;
    for (const std::string& l : out) parsed.push_back(json_fields(l));

    // Compared after the loop, so exit=N may stand on any line of the block.
    int want_exit = 0;
    for (const std::string& e : c.expect) {
        if (e.rfind("exit=", 0) == 0) {
            want_exit = std::stoi(e.substr(5));
            continue;
        }
        if (e.rfind("stderr~", 0) == 0) {
            EXPECT_NE(err.find(e.substr(7)), std::string::npos) << "stderr: " << err;
            continue;
        }
        std::vector<std::string> wants = words(e);
        const bool none = !wants.empty() && wants[0] == "none";
        if (none) wants.erase(wants.begin());

        // t=A..B stands for one expectation per tick.
        int from = 0, to = 0;
        std::string t_word;
        for (size_t k = 0; k < wants.size(); ++k) {
            // The range is taken out of the wanted words and replaced by one exact tick per round:
            // t=3..5 gives three rounds that want t=3, t=4 and t=5.
            if (wants[k].rfind("t=", 0) == 0 && wants[k].find("..") != std::string::npos) {
                const std::string r = wants[k].substr(2);
                from = std::stoi(r.substr(0, r.find("..")));
                to = std::stoi(r.substr(r.find("..") + 2));
                wants.erase(wants.begin() + static_cast<long>(k));
                t_word = "range";
                break;
            }
        }
        const int rounds = t_word.empty() ? 1 : to - from + 1;
        for (int r = 0; r < rounds; ++r) {
            std::vector<std::string> w = wants;
            if (!t_word.empty()) w.push_back("t=" + std::to_string(from + r));
            bool found = false;
            // One matching line is enough, wherever it stands in the output. Under none a single
            // match is a failure, and with a range that is judged tick by tick.
            for (const auto& f : parsed) found = found || holds(f, w);
            std::string near;  // output lines of the same tick, to show what happened instead
            for (size_t k = 0; k < out.size(); ++k)
                for (const std::string& x : w)
                    if (x.rfind("t=", 0) == 0 && holds(parsed[k], {x})) near += "\n  " + out[k];
            std::string shown;
            for (const std::string& x : w) shown += x + " ";
            EXPECT_EQ(found, !none) << name << ": " << (none ? "unexpected " : "missing ") << shown << near;
        }
    }
    EXPECT_EQ(status, want_exit) << name << "\nstderr: " << err;
}

// GoogleTest accepts only letters, digits and underscores in these names, so wall-grab becomes
// wall_grab. Two files must not end up with the same name.
std::string case_name(const ::testing::TestParamInfo<std::string>& info) {
    std::string s = info.param;
    for (char& ch : s)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return s;
}

// The directory is read when the test program starts, so a new .replay file becomes a test without
// a rebuild.
INSTANTIATE_TEST_SUITE_P(Scripted, Replay, ::testing::ValuesIn(replay_cases()), case_name);

}  // namespace

// SPDX-License-Identifier: MIT
#include "headless/script.h"

#include <fstream>
#include <sstream>

#include <climits>

namespace {

// Reads an optionally signed decimal integer at text[pos]; false if there is none or it is too big.
bool read_int(const std::string& text, size_t& pos, int& value) {
    bool negative = false;
    if (pos < text.size() && text[pos] == '-') {
        negative = true;
        ++pos;
    }
    const size_t start = pos;
    long long v = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
        v = v * 10 + (text[pos] - '0');
        // Checked at each digit, so v cannot overflow however long the number is. 2147483648
        // itself passes here because with a minus sign it is INT_MIN; without one the range check
        // below turns it down.
        if (v > 1LL << 31) return false;
        ++pos;
    }
    if (pos == start) return false;
    if (negative) v = -v;
    if (v < INT_MIN || v > INT_MAX) return false;
    value = static_cast<int>(v);
    return true;
}

bool fail(std::string& error, int line, const std::string& what) {
    error = "script line " + std::to_string(line) + ": " + what;
    return false;
}

// The carriage return counts as blank so that lines ending in CR LF, which read_script_file leaves
// as they are, parse like the others.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

bool parse_script(const std::string& text, Script& out, std::string& error) {
    // Steps are added as their lines parse, so after a failure out holds those before the bad
    // line.
    out.steps.clear();
    int mouse_x = 0, mouse_y = 0;  // the pointer stays where the last line put it
    size_t begin = 0;
    int line_no = 0;
    while (begin < text.size()) {
        size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(begin, end - begin);
        // A last line without a line end puts begin past the size, which ends the loop just as
        // well.
        begin = end + 1;
        ++line_no;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);

        size_t pos = 0;
        while (pos < line.size() && is_blank(line[pos])) ++pos;
        if (pos == line.size()) continue;

        ScriptStep step;
        step.line = line_no;
        size_t digits = pos;
        while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
        // Digits are a repeat count only with '*' right after them: "3*L" gives n = 3 and goes on
        // at 'L'. In "3L" pos stays on the digit, which the switch below refuses as an unknown
        // token.
        if (digits > pos && digits < line.size() && line[digits] == '*') {
            long long n = 0;
            for (size_t k = pos; k < digits; ++k) {
                n = n * 10 + (line[k] - '0');
                if (n > 1000000000LL) return fail(error, line_no, "repeat count too large");
            }
            if (n < 1) return fail(error, line_no, "repeat count must be at least 1");
            step.repeat = n;
            pos = digits + 1;
        }

        TickInput& in = step.input;
        // Set by '-' too, which holds no key: "5*-" is five idle ticks, while "5*" alone is an
        // error.
        bool any = false;
        for (; pos < line.size(); ++pos) {
            const char c = line[pos];
            if (is_blank(c)) continue;
            any = true;
            switch (c) {
                case 'L': in.left = true; break;
                case 'R': in.right = true; break;
                case 'U': in.up = true; break;
                case 'D': in.down = true; break;
                case 'X': in.x = true; break;
                case 'P': in.p = true; break;
                case 'E': in.enter = true; break;
                case 'S': in.esc = true; break;
                case 'Q': in.q = true; break;
                case 'B': in.button = true; break;
                case '-': break;
                case '@': {
                    size_t p = pos + 1;
                    // The second read starts one past the comma, and no blanks are allowed inside
                    // the pair.
                    if (!read_int(line, p, mouse_x) || p >= line.size() || line[p] != ',' ||
                        !(++p, read_int(line, p, mouse_y)))
                        return fail(error, line_no, "pointer must be @X,Y with integers");
                    // Back to the last character of the number, as the loop's own ++pos follows:
                    // in "@12,-5R" the next token read is 'R'.
                    pos = p - 1;
                    break;
                }
                default:
                    return fail(error, line_no, std::string("unknown token '") + c + "'");
            }
        }
        if (!any) return fail(error, line_no, "no input after the repeat count");
        in.mouse_x = mouse_x;
        in.mouse_y = mouse_y;
        out.steps.push_back(step);
    }
    return true;
}

// The whole script's length, whatever has been played; ticks_left in the headless run gives the
// rest.
long long script_ticks(const Script& s) {
    long long n = 0;
    for (const ScriptStep& step : s.steps) n += step.repeat;
    return n;
}

bool read_script_file(const std::string& path, std::string& text) {
    if (path == "-") {
        text.clear();
        return true;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

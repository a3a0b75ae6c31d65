// Reading tapes. A line holds one command and its arguments, words or text in
// double quotes (with \" \\ \n \r \t \e and \xHH); "#" outside quotes starts a
// comment. The escapes are not the script language's, on purpose: a tape's text
// is what a terminal sends and shows, so it has \e for the Escape that starts a
// key's sequence, and no \u{...} (a tape is UTF-8 text: "é" is written as it is)
// or \0 (\x00 types a NUL; no screen shows one to wait for). `size` may only come first, before
// anything has run. Each command is a row of one table: its name, its arguments, its parser and its
// help line.
#include "cli/tape.hpp"

#include "cli/emulated_terminal.hpp"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <vterm_keycodes.h>

namespace ulex::cli {

// A word of a command line: its text, and whether it was in quotes.
struct TapeWord {
    std::string text;
    // Text in quotes is kept apart from bare words: text_argument insists on quotes, and
    // command_row refuses them around a command's name.
    bool quoted = false;
};

struct TapeWords {
    std::vector<TapeWord> words; // the command's name first
    // Set by parse_tape before the row's parser runs, because text_argument takes the wording of
    // its message from it.
    const TapeCommandRow *row = nullptr;
};

namespace {

// The tape plays on an emulated terminal, which takes no larger size.
constexpr int max_size = EmulatedTerminal::max_size;
std::string size_range() { return " (1 to " + std::to_string(max_size) + " each)"; }
// Ten minutes. time_form() shows this in whole minutes, so a limit that is not a multiple of 60000
// would be rounded down in the messages.
constexpr std::chrono::milliseconds max_time{600000};

// A word as a message shows it: control bytes as \xHH.
std::string shown(std::string_view word) {
    std::string out;
    for (char c : word) {
        auto byte = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable. Escape, 0x1b, becomes
        // \x1b: its high half gives 1 and its low half, 11, gives b.
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        out += "\\x";
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// Accepts either case and gives -1 for anything else, which the \x escape in split_words turns
// into its error.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Takes one line without its '\n' and appends its words in order. No blank is needed between a
// bare word and a quoted one: a"b" gives two words. On false, the words found before the fault
// remain in the vector.
bool split_words(std::string_view line, std::vector<TapeWord> &words, std::string &error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // '\r' counts as a blank, so tapes with CRLF line ends read the same.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            TapeWord w{"", true};
            ++i;
            for (;;) {
                if (i >= line.size()) {
                    error = "text without its closing quote";
                    return false;
                }
                char d = line[i++];
                if (d == '"') break;
                if (d != '\\') {
                    w.text += d;
                    continue;
                }
                // A backslash as the last character of the line has nothing after it to escape.
                if (i >= line.size()) {
                    error = "text without its closing quote";
                    return false;
                }
                char e = line[i++];
                switch (e) {
                case '"':
                    w.text += '"';
                    break;
                case '\\':
                    w.text += '\\';
                    break;
                case 'n':
                    w.text += '\n';
                    break;
                case 'r':
                    w.text += '\r';
                    break;
                case 't':
                    w.text += '\t';
                    break;
                case 'e':
                    w.text += '\x1b';
                    break;
                case 'x': {
                    // Each digit is looked at only if the line is long enough, so a short escape
                    // such as \x4 at the end gives the error instead of a read past the end.
                    int high = i < line.size() ? hex_digit(line[i]) : -1;
                    int low = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                    if (high < 0 || low < 0) {
                        error = "\\x needs two hexadecimal digits";
                        return false;
                    }
                    // \x41 gives 4 * 16 + 1 = 65, the letter A. Exactly two digits are used, so
                    // \x414 is A followed by 4.
                    w.text += char(high * 16 + low);
                    i += 2;
                    break;
                }
                default:
                    error = std::string("unknown escape \\") + e + " in text";
                    return false;
                }
            }
            words.push_back(std::move(w));
        } else {
            // A quote or '#' ends a bare word as a blank does, so "sleep 2s#x" has the words sleep
            // and 2s. The first character is none of these, so the word is never empty and the
            // loop moves on.
            size_t end = line.find_first_of(" \t\r#\"", i);
            if (end == std::string_view::npos) end = line.size();
            words.push_back({std::string(line.substr(i, end - i)), false});
            i = end;
        }
    }
    return true;
}

std::optional<int> number(std::string_view s) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole string must be the number: "12a", an empty string, a value too large for int and a
    // negative one all give nullopt.
    if (ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
    return value;
}

bool parse_size(std::string_view s, int &cols, int &rows) {
    // Splits at the first x, so the second half of "80x24x2" is "24x2", which number() refuses.
    // cols and rows are written only when both halves are in range.
    size_t x = s.find('x');
    if (x == std::string_view::npos) return false;
    auto c = number(s.substr(0, x));
    auto r = number(s.substr(x + 1));
    if (!c || !r || *c < 1 || *r < 1 || *c > max_size || *r > max_size) return false;
    cols = *c;
    rows = *r;
    return true;
}

// "500ms", "2s", "1.5s", up to max_time.
bool parse_time(std::string_view s, std::chrono::milliseconds &out) {
    double scale;
    // "ms" has to be tried first, since "500ms" also ends in "s" and would be left as "500m".
    if (s.ends_with("ms")) {
        scale = 1;
        s.remove_suffix(2);
    } else if (s.ends_with("s")) {
        scale = 1000;
        s.remove_suffix(1);
    } else {
        return false;
    }
    // Requiring a digit in front refuses a sign, and also "inf" and "nan", which from_chars
    // accepts for a double; a nan would pass the comparison with max_time below.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    double ms = value * scale;
    // Compared while still a double, so that a huge value never reaches the conversion to an
    // integer. 600s is exactly the limit and passes.
    if (ms > double(max_time.count())) return false;
    // Rounds to the nearest millisecond: 1.5ms becomes 2, and 0.4ms becomes 0.
    out = std::chrono::milliseconds(static_cast<long long>(ms + 0.5));
    return true;
}

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

struct NamedKey {
    std::string_view name;
    int key;
};
// key_names() lists these in this order, for the help and for the unknown key message.
constexpr NamedKey named_keys[] = {
    {"Enter", VTERM_KEY_ENTER},   {"Tab", VTERM_KEY_TAB},
    {"Escape", VTERM_KEY_ESCAPE}, {"Backspace", VTERM_KEY_BACKSPACE},
    {"Up", VTERM_KEY_UP},         {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},     {"Right", VTERM_KEY_RIGHT},
    {"Home", VTERM_KEY_HOME},     {"End", VTERM_KEY_END},
    {"PageUp", VTERM_KEY_PAGEUP}, {"PageDown", VTERM_KEY_PAGEDOWN},
    {"Insert", VTERM_KEY_INS},    {"Delete", VTERM_KEY_DEL},
};
// The keys whose bytes are plain, and the function keys, by the forms key_names() gives.
constexpr std::string_view space_key = "Space";
constexpr std::string_view ctrl_prefix = "Ctrl-";
// Both the parser and key_names() use this, so the keys accepted and the keys listed agree.
constexpr int function_keys = 12;

// Fills c.text for a key that is sent as plain bytes, or c.key for one with a libvterm key code.
// Names are matched in either case, but a single character is taken as it is, so "F" is the letter
// and "F5" the function key. When nothing fits, c is left as it was.
bool parse_key_name(std::string_view name, TapeCommand &c) {
    // isgraph leaves out the blank, which has to be written as Space. A character of several UTF-8
    // bytes is longer than one and does not match here.
    if (name.size() == 1 && std::isgraph(static_cast<unsigned char>(name[0]))) {
        c.text = std::string(name);
        return true;
    }
    for (const NamedKey &k : named_keys)
        if (same_name(name, k.name)) {
            c.key = k.key;
            return true;
        }
    if (same_name(name, space_key)) {
        c.text = " ";
        return true;
    }
    if (name.size() == ctrl_prefix.size() + 1 &&
        same_name(name.substr(0, ctrl_prefix.size()), ctrl_prefix) &&
        std::isalpha(static_cast<unsigned char>(name.back()))) {
        // A control byte is the capital letter less '@': for Ctrl-c, 'C' is 67 and '@' is 64,
        // which gives 3.
        c.text = std::string(1, char(std::toupper(static_cast<unsigned char>(name.back())) - '@'));
        return true;
    }
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        auto n = number(name.substr(1));
        if (n && *n >= 1 && *n <= function_keys) {
            c.key = VTERM_KEY_FUNCTION(*n);
            return true;
        }
    }
    return false;
}

// A snapshot's name becomes a file name inside the output folder, and never leaves it.
bool valid_snapshot_name(std::string_view name) {
    // Refusing a leading dot rules out "." and "..", and the loop below lets no '/' through.
    if (name.empty() || name.front() == '.' || name.size() > 100) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// Index 0 is the command's name. There is no bounds check: command_row has already held the word
// count to the row's limits, and parsers test words.size() before they read an optional argument.
const TapeWord &argument(const TapeWords &w, size_t i) { return w.words[i]; }

// Serves as the whole parser of type, and as the first step of parse_search. Empty text passes
// here; parse_search refuses it on its own.
bool text_argument(const TapeWords &w, TapeCommand &c, std::string &error) {
    if (!argument(w, 1).quoted) {
        error =
            w.words[0].text + " takes " + std::string(w.row->form) + " (the text in double quotes)";
        return false;
    }
    c.text = argument(w, 1).text;
    return true;
}

bool parse_size_command(const TapeWords &w, TapeCommand &c, std::string &error) {
    if (parse_size(argument(w, 1).text, c.cols, c.rows)) return true;
    error = w.words[0].text + ": " + shown(argument(w, 1).text) + " is not a size such as 80x24" +
            size_range();
    return false;
}

bool parse_search(const TapeWords &w, TapeCommand &c, std::string &error) {
    const std::string &name = w.words[0].text;
    if (!text_argument(w, c, error)) return false;
    if (c.text.empty()) {
        error = name + " needs text to look for, not \"\"";
        return false;
    }
    // Stands unless a timeout follows. The row for expect allows one argument, so only wait can
    // have three words.
    c.time = default_wait;
    if (w.words.size() == 3 && !parse_time(argument(w, 2).text, c.time)) {
        error = name + ": timeout " + shown(argument(w, 2).text) + " is not " + time_form();
        return false;
    }
    return true;
}

bool parse_key(const TapeWords &w, TapeCommand &c, std::string &error) {
    if (parse_key_name(argument(w, 1).text, c)) return true;
    error = "unknown key " + shown(argument(w, 1).text) + " (" + key_names() + ")";
    return false;
}

bool parse_click(const TapeWords &w, TapeCommand &c, std::string &error) {
    auto col = number(argument(w, 1).text);
    auto row = number(argument(w, 2).text);
    if (!col || !row) {
        error = "click: the column and row are numbers from 0";
        return false;
    }
    c.col = *col;
    c.row = *row;
    // Without a fourth word c.button keeps the value that parse_tape's TapeCommand c{} gave it.
    if (w.words.size() < 4) return true;
    constexpr std::string_view buttons[] = {"left", "middle", "right", "wheel-up", "wheel-down"};
    for (size_t b = 0; b < std::size(buttons); ++b)
        if (argument(w, 3).text == buttons[b]) {
            // Buttons count from 1 in the order of the array: left is 1, right 3 and wheel-down 5.
            // Their names must match exactly, unlike those of keys.
            c.button = int(b) + 1;
            return true;
        }
    error = "click: unknown button " + shown(argument(w, 3).text) +
            " (left, middle, right, wheel-up or wheel-down)";
    return false;
}

bool parse_sleep(const TapeWords &w, TapeCommand &c, std::string &error) {
    if (parse_time(argument(w, 1).text, c.time)) return true;
    error = "sleep: " + shown(argument(w, 1).text) + " is not " + time_form();
    return false;
}

bool parse_snapshot(const TapeWords &w, TapeCommand &c, std::string &error) {
    c.text = argument(w, 1).text;
    if (valid_snapshot_name(c.text)) return true;
    error = "snapshot: name " + shown(c.text) +
            " may hold only letters, digits, '-', '_' and '.', and not start with '.'";
    return false;
}

// The two numbers are the fewest and the most arguments, without the command's name. size and
// resize share an action and a parser, and parse_tape tells them apart by name. The help prints
// the rows in this order.
constexpr TapeCommandRow commands[] = {
    {"size", TapeAction::Resize, "COLSxROWS", 1, 1, parse_size_command,
     "the terminal's size (80x24 by default); first, if at all"},
    {"wait", TapeAction::Wait, "\"TEXT\" [TIMEOUT]", 1, 2, parse_search,
     "until TEXT is on the screen (5 s at most by default)"},
    {"expect", TapeAction::Expect, "\"TEXT\"", 1, 1, parse_search, "TEXT is on the screen now"},
    {"type", TapeAction::Type, "\"TEXT\"", 1, 1, text_argument, "these bytes, as typed"},
    {"key", TapeAction::Key, "NAME", 1, 1, parse_key,
     "a key as the terminal sends it (keys below)"},
    {"click", TapeAction::Click, "COL ROW [left|middle|right|wheel-up|wheel-down]", 2, 3,
     parse_click, "a press and its release at that cell, from 0 (a wheel step: the press)"},
    {"resize", TapeAction::Resize, "COLSxROWS", 1, 1, parse_size_command,
     "the terminal changes size"},
    {"sleep", TapeAction::Sleep, "TIME", 1, 1, parse_sleep, "let TIME pass (times below)"},
    {"snapshot", TapeAction::Snapshot, "NAME", 1, 1, parse_snapshot,
     "DIR/NAME.txt (the text) and DIR/NAME.svg"},
};

const TapeCommandRow *find_command(std::string_view name) {
    for (const TapeCommandRow &row : commands)
        if (row.name == name) return &row;
    return nullptr;
}

// The command's row, once its name and argument count fit it.
const TapeCommandRow *command_row(const std::vector<TapeWord> &words, std::string &error) {
    // The caller has skipped lines without words, so there is a first word to look at.
    if (words[0].quoted) {
        error = "a command name, not text, starts a line";
        return nullptr;
    }
    const TapeCommandRow *row = find_command(words[0].text);
    if (!row) {
        error = "unknown command " + shown(words[0].text);
        return nullptr;
    }
    // For wait "x" 2s there are three words and so a count of 2, which fits that row's 1 to 2.
    size_t count = words.size() - 1;
    if (count < row->least || count > row->most) {
        error = words[0].text + " takes " + std::string(row->form);
        return nullptr;
    }
    return row;
}

} // namespace

// Reads line by line: split_words cuts the words, command_row picks the row, and the row's parser
// fills the command. The first fault ends the reading with its line number in front of the reason,
// and tape then holds what came before it.
bool parse_tape(const std::string &source, Tape &tape, std::string &error) {
    tape = Tape{};
    bool sized = false;
    size_t start = 0;
    // With <=, the last line is read whether or not it ends in '\n'. After a final '\n' this adds
    // one empty line, which is skipped, and an empty source gives a tape without commands.
    for (int line = 1; start <= source.size(); ++line) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string_view text(source.data() + start, end - start);
        start = end + 1;

        TapeWords w;
        std::string why;
        if (!split_words(text, w.words, why)) {
            error = std::to_string(line) + ": " + why;
            return false;
        }
        // Blank and comment lines still count, since ++line belongs to the loop, so messages give
        // the line's place in the file.
        if (w.words.empty()) continue;
        TapeCommand c{};
        c.line = line;
        // The line as written, with its quotes, escapes and any comment, without the blanks around
        // it. It holds at least one word, so neither search can come back empty.
        c.source = std::string(text.substr(text.find_first_not_of(" \t")));
        c.source.erase(c.source.find_last_not_of(" \t\r") + 1);
        w.row = command_row(w.words, why);
        if (w.row) c.action = w.row->action;
        if (!w.row || !w.row->parse(w, c, why)) {
            error = std::to_string(line) + ": " + why;
            return false;
        }
        // Tested by name, because resize has the same action but is played as a command.
        if (w.row->name != "size") {
            tape.commands.push_back(std::move(c));
            continue;
        }
        // sized catches a second size directly after the first, and the command list catches one
        // that comes too late.
        if (sized || !tape.commands.empty()) {
            error = std::to_string(line) + ": size comes once, before every other command";
            return false;
        }
        tape.cols = c.cols;
        tape.rows = c.rows;
        sized = true;
    }
    return true;
}

std::span<const TapeCommandRow> tape_command_table() { return commands; }

// Built from the same table and constants that parse_key_name uses, so the list in messages and
// help follows the parser.
std::string key_names() {
    std::string names;
    for (const NamedKey &k : named_keys) names += std::string(k.name) + ", ";
    return names + std::string(space_key) + ", F1-F" + std::to_string(function_keys) + ", " +
           std::string(ctrl_prefix) + "A.." + std::string(ctrl_prefix) +
           "Z or one printable character";
}

std::string time_form() {
    return "a time such as 500ms, 2s or 1.5s, " +
           std::to_string(std::chrono::duration_cast<std::chrono::minutes>(max_time).count()) +
           " min at most";
}

} // namespace ulex::cli

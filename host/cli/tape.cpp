// Reading tapes. A line holds one command and its arguments, words or text in
// double quotes (with \" \\ \n \r \t \e and \xHH); "#" outside quotes starts a
// comment. `size` may only come first, before anything has run.
#include "cli/tape.hpp"

#include "cli/emulated_terminal.hpp"

#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>
#include <vterm_keycodes.h>

namespace ulex::cli {

namespace {

// The tape plays on an emulated terminal, which takes no larger size.
constexpr int max_size = EmulatedTerminal::max_size;
// Built from the same limit that parse_size checks, so the range in the messages for `size` and
// `resize` follows a change of max_size.
std::string size_range() { return " (1 to " + std::to_string(max_size) + " each)"; }
// The upper limit for a wait's timeout as well as a sleep. The message for `sleep` spells it out
// as 10 min, so the two change together.
constexpr std::chrono::milliseconds max_time{600000};

// A word as a message shows it: control bytes as \xHH.
std::string shown(std::string_view word) {
    std::string out;
    for (char c : word) {
        // Where char is signed, bytes from 0x80 are negative and would pass for control bytes
        // below. As unsigned they are copied unchanged, which keeps UTF-8 readable in messages.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        static constexpr char digits[] = "0123456789abcdef";
        out += "\\x";
        // The high four bits, then the low four: byte 0x1b gives digits 1 and 11, shown as \x1b.
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

// `quoted` tells text from a bare word after the quotes are gone: a quoted "size" or "wait" is not
// taken as a command name, and wait, expect and type insist on quoted text.
struct Word {
    std::string text;
    bool quoted = false;
};

// Returns 0 to 15, or -1 for anything else, which the caller must check before it combines two
// digits.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = char(std::tolower(static_cast<unsigned char>(c)));
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Splits one line, without its newline, into words appended to `words`. A blank or comment-only
// line succeeds and adds none. On false, `error` holds the reason without a line number, which
// parse_tape puts in front; words found before the fault stay in `words`.
bool split_words(std::string_view line, std::vector<Word> &words, std::string &error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        // Taking \r as a blank lets a tape with CRLF line ends read the same as one with LF.
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            // The word is added even when nothing stands between the quotes, so "" counts as an
            // argument and `type ""` has its one argument.
            Word w{"", true};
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
                // A backslash as the last character of the line has nothing to escape; without
                // this check the read below would go past the end.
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
                    // Each digit is checked against the end of the line before it is read, and a
                    // missing one counts as a bad one. For \x1b, high is 1 and low is 11, so the
                    // byte added is 1 * 16 + 11 = 27.
                    int high = i < line.size() ? hex_digit(line[i]) : -1;
                    int low = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                    if (high < 0 || low < 0) {
                        error = "\\x needs two hexadecimal digits";
                        return false;
                    }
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
            // A bare word also ends at a quote or "#", with no blank needed: ab"cd" is two words,
            // and `key #` has no argument, so that key is written `key "#"`. The character at i is
            // none of these, so the word is never empty and the loop moves on.
            size_t end = line.find_first_of(" \t\r#\"", i);
            if (end == std::string_view::npos) end = line.size();
            words.push_back({std::string(line.substr(i, end - i)), false});
            i = end;
        }
    }
    return true;
}

// A whole decimal number from 0 to the largest int. Empty text, a leading "+", trailing characters
// and overflow all give nullopt, so "24x1" is refused rather than read as 24.
std::optional<int> number(std::string_view s) {
    int value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || value < 0) return std::nullopt;
    return value;
}

// Splits at the first lowercase x: "80x24" gives 80 columns and 24 rows, while in "80x24x1" the
// second part is "24x1" and fails. `cols` and `rows` are written only on success.
bool parse_size(std::string_view s, int &cols, int &rows) {
    size_t x = s.find('x');
    if (x == std::string_view::npos) return false;
    auto c = number(s.substr(0, x));
    auto r = number(s.substr(x + 1));
    if (!c || !r || *c < 1 || *r < 1 || *c > max_size || *r > max_size) return false;
    cols = *c;
    rows = *r;
    return true;
}

// "500ms", "2s", "1.5s".
bool parse_time(std::string_view s, std::chrono::milliseconds &out) {
    double scale;
    // "ms" has to be tried before "s", since it ends in "s" too: "500ms" would otherwise leave
    // "500m" and be refused.
    if (s.ends_with("ms")) {
        scale = 1;
        s.remove_suffix(2);
    } else if (s.ends_with("s")) {
        scale = 1000;
        s.remove_suffix(1);
    } else {
        return false;
    }
    // from_chars would also take "-1", "inf" and "nan", and a NaN would pass the limit test below.
    // Asking for a digit first rules these out, and ".5s" with them.
    if (s.empty() || !std::isdigit(static_cast<unsigned char>(s.front()))) return false;
    double value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size()) return false;
    double ms = value * scale;
    // Checked before the conversion, because a double too large for long long has no defined
    // result there.
    if (ms > double(max_time.count())) return false;
    // Adding 0.5 rounds to the nearest millisecond: "1.5s" gives 1500, "0.4ms" gives 0.
    out = std::chrono::milliseconds(static_cast<long long>(ms + 0.5));
    return true;
}

bool same_name(std::string_view a, std::string_view b) {
    // Equal lengths also keep b[i] in range in the loop below.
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
// Looked up without regard to case, so "pageup" finds PageUp. The name's spelling here is repeated
// in the unknown-key message of parse_command, which needs the same change when a key is added.
constexpr NamedKey named_keys[] = {
    {"Enter", VTERM_KEY_ENTER},   {"Tab", VTERM_KEY_TAB},
    {"Escape", VTERM_KEY_ESCAPE}, {"Backspace", VTERM_KEY_BACKSPACE},
    {"Up", VTERM_KEY_UP},         {"Down", VTERM_KEY_DOWN},
    {"Left", VTERM_KEY_LEFT},     {"Right", VTERM_KEY_RIGHT},
    {"Home", VTERM_KEY_HOME},     {"End", VTERM_KEY_END},
    {"PageUp", VTERM_KEY_PAGEUP}, {"PageDown", VTERM_KEY_PAGEDOWN},
    {"Insert", VTERM_KEY_INS},    {"Delete", VTERM_KEY_DEL},
};

// A key with an emulator code, or one whose bytes are plain (a printable character, Space,
// Ctrl-A..Ctrl-Z).
bool parse_key(std::string_view name, TapeCommand &c) {
    // Tried first and with its case kept: "F" alone types an F and "f" an f, and neither reaches
    // the function keys. A blank is not a graph character, so it goes by the name Space.
    if (name.size() == 1 && std::isgraph(static_cast<unsigned char>(name[0]))) {
        c.text = std::string(name);
        return true;
    }
    for (const NamedKey &k : named_keys)
        if (same_name(name, k.name)) {
            c.key = k.key;
            return true;
        }
    if (same_name(name, "Space")) {
        c.text = " ";
        return true;
    }
    if (name.size() == 6 && same_name(name.substr(0, 5), "Ctrl-") &&
        std::isalpha(static_cast<unsigned char>(name[5]))) {
        // Control codes are the capital letter less '@' (64): Ctrl-C, or ctrl-c, is 67 - 64 = 3.
        // The code goes in `text` and `key` stays 0, which tells the player to send the bytes as
        // they are.
        c.text = std::string(1, char(std::toupper(static_cast<unsigned char>(name[5])) - '@'));
        return true;
    }
    if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
        auto n = number(name.substr(1));
        if (n && *n >= 1 && *n <= 12) {
            c.key = VTERM_KEY_FUNCTION(*n);
            return true;
        }
    }
    return false;
}

// A snapshot's name becomes a file name inside the output folder, and never leaves it.
bool valid_snapshot_name(std::string_view name) {
    // The empty test comes first because front() needs a character. Refusing a leading dot rules
    // out "." and ".."; the loop below lets no slash through.
    if (name.empty() || name.front() == '.' || name.size() > 100) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.')
            return false;
    return true;
}

// Fills `c` from a line's words, of which there must be at least one. The caller sets `line` and
// `source`. On false `c` may be half filled and is to be dropped.
bool parse_command(const std::vector<Word> &words, TapeCommand &c, std::string &error) {
    const std::string &name = words[0].text;
    size_t argc = words.size() - 1;
    // Arguments count from 1, as words[0] is the command. There is no bounds check, so needs() has
    // to succeed before an argument is read.
    auto arg = [&](size_t i) -> const Word & { return words[i]; };
    auto needs = [&](size_t least, size_t most, const char *form) {
        if (argc >= least && argc <= most) return true;
        error = name + " takes " + form;
        return false;
    };
    auto text_arg = [&](const char *form) {
        if (!arg(1).quoted) {
            error = name + " takes " + form + " (the text in double quotes)";
            return false;
        }
        c.text = arg(1).text;
        return true;
    };
    if (words[0].quoted) {
        error = "a command name, not text, starts a line";
        return false;
    }
    if (name == "wait" || name == "expect") {
        const char *form = name == "wait" ? "\"TEXT\" [TIMEOUT]" : "\"TEXT\"";
        c.action = name == "wait" ? TapeAction::Wait : TapeAction::Expect;
        // The order matters: || stops at a failed needs(), so text_arg() never reads an argument
        // that is not there.
        if (!needs(1, name == "wait" ? 2 : 1, form) || !text_arg(form)) return false;
        // Empty text is found in any screen, so such a wait or expect would always pass and check
        // nothing.
        if (c.text.empty()) {
            error = name + " needs text to look for, not \"\"";
            return false;
        }
        c.time = default_wait;
        // Only wait can have two arguments here, as needs() allows expect just one. Without a
        // timeout the default set above stands.
        if (argc == 2 && !parse_time(arg(2).text, c.time)) {
            error = "wait: timeout " + shown(arg(2).text) + " is not a time such as 500ms or 2s";
            return false;
        }
    } else if (name == "type") {
        c.action = TapeAction::Type;
        if (!needs(1, 1, "\"TEXT\"") || !text_arg("\"TEXT\"")) return false;
    } else if (name == "key") {
        c.action = TapeAction::Key;
        if (!needs(1, 1, "a key name")) return false;
        if (!parse_key(arg(1).text, c)) {
            error = "unknown key " + shown(arg(1).text) +
                    " (a printable character, Enter, Tab, Escape, Backspace, Space, Up, Down, "
                    "Left, Right, Home, End, "
                    "PageUp, PageDown, Insert, Delete, F1-F12, Ctrl-A..Ctrl-Z)";
            return false;
        }
    } else if (name == "click") {
        c.action = TapeAction::Click;
        if (!needs(2, 3, "COL ROW [left|middle|right]")) return false;
        auto col = number(arg(1).text);
        auto row = number(arg(2).text);
        if (!col || !row) {
            error = "click: the column and row are numbers from 0";
            return false;
        }
        // Not compared with the screen size here, since a resize can change it during play; the
        // player checks the position when it clicks.
        c.col = *col;
        c.row = *row;
        // With no button named, the field's default of 1, the left one, stays.
        if (argc == 3) {
            const std::string &b = arg(3).text;
            if (b == "left")
                c.button = 1;
            else if (b == "middle")
                c.button = 2;
            else if (b == "right")
                c.button = 3;
            else {
                error = "click: unknown button " + shown(b) + " (left, middle or right)";
                return false;
            }
        }
    } else if (name == "resize") {
        c.action = TapeAction::Resize;
        if (!needs(1, 1, "COLSxROWS")) return false;
        if (!parse_size(arg(1).text, c.cols, c.rows)) {
            error = "resize: " + shown(arg(1).text) + " is not a size such as 80x24" + size_range();
            return false;
        }
    } else if (name == "sleep") {
        c.action = TapeAction::Sleep;
        if (!needs(1, 1, "a time such as 500ms or 2s")) return false;
        if (!parse_time(arg(1).text, c.time)) {
            error = "sleep: " + shown(arg(1).text) +
                    " is not a time such as 500ms or 2s (10 min at most)";
            return false;
        }
    } else if (name == "snapshot") {
        c.action = TapeAction::Snapshot;
        if (!needs(1, 1, "a NAME")) return false;
        c.text = arg(1).text;
        if (!valid_snapshot_name(c.text)) {
            error = "snapshot: name " + shown(c.text) +
                    " may hold only letters, digits, '-', '_' and '.', and not start with '.'";
            return false;
        }
    } else {
        error = "unknown command " + shown(name);
        return false;
    }
    return true;
}

} // namespace

bool parse_tape(const std::string &source, Tape &tape, std::string &error) {
    // Drops whatever the caller's tape held and restores the default 80x24. After a failure the
    // tape may hold the commands read so far, so it is of use only when the result is true.
    tape = Tape{};
    bool sized = false;
    size_t start = 0;
    // `<=` lets an empty last line through, where start equals the size and the view is empty.
    // After the last line start is size + 1, which ends the loop. Blank and comment lines are
    // counted too, so the numbers match an editor's.
    for (int line = 1; start <= source.size(); ++line) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        std::string_view text(source.data() + start, end - start);
        start = end + 1;

        std::vector<Word> words;
        std::string why;
        if (!split_words(text, words, why)) {
            error = std::to_string(line) + ": " + why;
            return false;
        }
        if (words.empty()) continue;
        if (words[0].text == "size" && !words[0].quoted) {
            // Blank lines and comments leave no command behind, so they may stand before `size`.
            if (sized || !tape.commands.empty()) {
                error = std::to_string(line) + ": size comes once, before every other command";
                return false;
            }
            if (words.size() != 2 || !parse_size(words[1].text, tape.cols, tape.rows)) {
                error =
                    std::to_string(line) + ": size takes COLSxROWS such as 80x24" + size_range();
                return false;
            }
            sized = true;
            continue;
        }
        TapeCommand c{};
        c.line = line;
        // At least one word was found, so neither search can fail. A comment after the command
        // stays in `source`: `sleep 1s # pause` is kept whole.
        c.source = std::string(text.substr(text.find_first_not_of(" \t")));
        c.source.erase(c.source.find_last_not_of(" \t\r") + 1);
        if (!parse_command(words, c, why)) {
            error = std::to_string(line) + ": " + why;
            return false;
        }
        tape.commands.push_back(std::move(c));
    }
    return true;
}

} // namespace ulex::cli

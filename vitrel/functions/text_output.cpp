// The screen-dump readers: a file is handed to ncurses only when it holds a
// well-formed dump, in the text form this ncurses writes, of a screen exactly
// the size of the one it replaces.
#include "functions/text_output.hpp"

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>

namespace vitrel::dumps {
namespace {

// putwin's text form: four bytes 0210, the library's name and version, then
// one "name=value" line per field that differs from its default, "rows:" and
// one "N:cells" line per row. getwin believes every field: a negative size
// leaks the window it makes, and an image of another size than the screen
// makes ncurses copy lines past the ends of the screen's own, at the next
// refresh or resize.
constexpr std::string_view kMagic = "\210\210\210\210ncurses ";

// Fields holding one cell, and the names of the boolean "flag=" lines.
constexpr std::string_view kCellFields[] = {"_attrs", "_bkgd", "_bkgrnd"};
constexpr std::string_view kFlags[] = {"_notimeout", "_clear", "_leaveok", "_scroll",    "_idlok",
                                       "_idcok",     "_immed", "_sync",    "_use_keypad"};

// ncurses's window flags that make a window a subwindow or a pad.
constexpr long kSubwindow = 0x01, kPad = 0x10;

template <size_t N>
bool listed(const std::string_view (&names)[N], std::string_view name) {
    for (std::string_view n : names)
        if (n == name) return true;
    return false;
}

// A decimal number in the range of ncurses's window fields (short).
bool read_number(std::string_view text, long &number) {
    bool negative = text.starts_with('-');
    if (negative) text.remove_prefix(1);
    if (text.empty() || text.size() > 6) return false;
    number = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');
    }
    if (negative) number = -number;
    return number >= -32768 && number <= 32767;
}

// The fields the checks below read.
struct Header {
    long cury = 0, curx = 0, maxy = 0, maxx = 0, begy = 0, begx = 0, flags = 0;
    long regtop = 0, regbottom = 0;
};

// Fields holding a number, with the place in Header of those the checks read;
// any other field but the cells (_attrs, _bkgd, _bkgrnd, each well formed) and
// the boolean "flag=" lines makes the file no dump.
struct NumberField {
    std::string_view name;
    long Header::*kept;
};
constexpr NumberField kNumberFields[] = {
    {"_cury", &Header::cury},           {"_curx", &Header::curx},      {"_maxy", &Header::maxy},
    {"_maxx", &Header::maxx},           {"_begy", &Header::begy},      {"_begx", &Header::begx},
    {"_flags", &Header::flags},         {"_delay", nullptr},           {"_regtop", &Header::regtop},
    {"_regbottom", &Header::regbottom}, {"_yoffset", nullptr},         {"_color", nullptr},
    {"_pad._pad_y", nullptr},           {"_pad._pad_x", nullptr},      {"_pad._pad_top", nullptr},
    {"_pad._pad_left", nullptr},        {"_pad._pad_bottom", nullptr}, {"_pad._pad_right", nullptr},
};

const NumberField *number_field(std::string_view name) {
    for (const NumberField &f : kNumberFields)
        if (f.name == name) return &f;
    return nullptr;
}

bool in(long n, long low, long high) { return n >= low && n <= high; }

// A full-screen window at the origin with its cursor and scrolling region
// inside it, the size of the standard screen.
bool fits_screen(const Header &h) {
    return h.maxy == LINES - 1 && h.maxx == COLS - 1 && h.begy == 0 && h.begx == 0 &&
           (h.flags & (kSubwindow | kPad)) == 0 && in(h.cury, 0, h.maxy) && in(h.curx, 0, h.maxx) &&
           in(h.regtop, 0, h.maxy) && in(h.regbottom, 0, h.maxy);
}

// The attribute names putwin writes in a cell's attribute change.
constexpr std::string_view kAttributes[] = {
    "NORMAL", "STANDOUT",   "UNDERLINE", "REVERSE",  "BLINK",      "DIM",
    "BOLD",   "ALTCHARSET", "INVIS",     "PROTECT",  "HORIZONTAL", "LEFT",
    "LOW",    "RIGHT",      "TOP",       "VERTICAL", "ITALIC"};

bool all_of(std::string_view text, const char *digits) {
    return !text.empty() && text.find_first_not_of(digits) == std::string_view::npos;
}

bool attribute_well_formed(std::string_view name) {
    if (name.starts_with('C')) return name.size() <= 6 && all_of(name.substr(1), "0123456789");
    return listed(kAttributes, name);
}

// One row's cells as putwin writes them: printable characters, a doubled
// backslash for a backslash, \s for a blank, ^X for a control character,
// \ooo in octal, \uXXXX and \UXXXXXXXX for wide characters, and attribute
// changes \{NAME|...|Cn}; at most one character a column. getwin loops for
// ever on an attribute change left open.
bool cells_well_formed(std::string_view cells, long columns) {
    long characters = 0;
    while (!cells.empty()) {
        size_t length = 1;
        char c = cells.front();
        if (c == '\\') {
            char kind = cells.size() >= 2 ? cells[1] : '\0';
            if (kind == '{') {
                size_t end = cells.find('}');
                if (end == std::string_view::npos) return false;
                for (std::string_view names = cells.substr(2, end - 2);;) {
                    size_t bar = names.find('|');
                    if (!attribute_well_formed(names.substr(0, bar))) return false;
                    if (bar == std::string_view::npos) break;
                    names.remove_prefix(bar + 1);
                }
                cells.remove_prefix(end + 1);
                continue;
            }
            if (kind == 'u' || kind == 'U') {
                length = kind == 'u' ? 6 : 10;
                if (cells.size() < length ||
                    !all_of(cells.substr(2, length - 2), "0123456789abcdefABCDEF"))
                    return false;
            } else if (kind >= '0' && kind <= '7') {
                length = 4;
                if (cells.size() < length || !all_of(cells.substr(1, 3), "01234567")) return false;
            } else if (kind == '\\' || kind == 's') {
                length = 2;
            } else {
                return false;
            }
        } else if (c == '^') {
            length = 2;
            if (cells.size() < length) return false;
        } else if (c < '!' || c > '~') {
            return false;
        }
        if (++characters > columns) return false;
        cells.remove_prefix(length);
    }
    return true;
}

// Every row line numbered in order from 1, no more rows than the screen has,
// each with well-formed cells.
bool rows_well_formed(std::istream &in_stream, long rows, long columns) {
    std::string line;
    long expected = 1;
    while (std::getline(in_stream, line)) {
        size_t colon = line.find(':');
        long n = 0;
        if (colon == std::string::npos || !read_number(std::string_view(line).substr(0, colon), n))
            return false;
        if (n != expected++ || n > rows) return false;
        if (!cells_well_formed(std::string_view(line).substr(colon + 1), columns)) return false;
    }
    return true;
}

bool well_formed_for_screen(const char *file) {
    std::ifstream stream(file, std::ios::binary);
    std::string line;
    if (!std::getline(stream, line) || !line.starts_with(kMagic)) return false;
    Header header;
    while (std::getline(stream, line) && line != "rows:") {
        size_t equals = line.find('=');
        if (equals == std::string::npos) return false;
        std::string_view name = std::string_view(line).substr(0, equals);
        std::string_view value = std::string_view(line).substr(equals + 1);
        long n = 0;
        if (name == "flag") {
            if (!listed(kFlags, value)) return false;
        } else if (const NumberField *field = number_field(name)) {
            if (!read_number(value, n)) return false;
            if (field->kept != nullptr) header.*(field->kept) = n;
        } else if (!listed(kCellFields, name) || !cells_well_formed(value, 1)) {
            return false;
        }
    }
    if (line != "rows:" || !fits_screen(header)) return false;
    return rows_well_formed(stream, header.maxy + 1, header.maxx + 1);
}

// The last word is getwin's: it reads the cells as well.
bool holds_dump(const char *file) {
    if (stdscr == nullptr || !well_formed_for_screen(file)) return false;
    std::FILE *stream = std::fopen(file, "rb");
    if (stream == nullptr) return false;
    WINDOW *image = getwin(stream);
    std::fclose(stream);
    if (image == nullptr) return false;
    delwin(image);
    return true;
}

} // namespace

int scr_restore(const char *file) { return holds_dump(file) ? ::scr_restore(file) : ERR; }
int scr_init(const char *file) { return holds_dump(file) ? ::scr_init(file) : ERR; }
int scr_set(const char *file) { return holds_dump(file) ? ::scr_set(file) : ERR; }

} // namespace vitrel::dumps

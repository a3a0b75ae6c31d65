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

// Fields holding a number; any other field but the cells (_attrs, _bkgd,
// _bkgrnd) and the boolean "flag=" lines makes the file no dump.
constexpr std::string_view kNumberFields[] = {"_cury",
                                              "_curx",
                                              "_maxy",
                                              "_maxx",
                                              "_begy",
                                              "_begx",
                                              "_flags",
                                              "_delay",
                                              "_regtop",
                                              "_regbottom",
                                              "_yoffset",
                                              "_color",
                                              "_pad._pad_y",
                                              "_pad._pad_x",
                                              "_pad._pad_top",
                                              "_pad._pad_left",
                                              "_pad._pad_bottom",
                                              "_pad._pad_right"};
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

struct Header {
    long cury = 0, curx = 0, maxy = 0, maxx = 0, begy = 0, begx = 0, flags = 0;
    long regtop = 0, regbottom = 0;
};

void keep(Header &h, std::string_view name, long n) {
    if (name == "_cury") h.cury = n;
    if (name == "_curx") h.curx = n;
    if (name == "_maxy") h.maxy = n;
    if (name == "_maxx") h.maxx = n;
    if (name == "_begy") h.begy = n;
    if (name == "_begx") h.begx = n;
    if (name == "_flags") h.flags = n;
    if (name == "_regtop") h.regtop = n;
    if (name == "_regbottom") h.regbottom = n;
}

bool in(long n, long low, long high) { return n >= low && n <= high; }

// A full-screen window at the origin with its cursor and scrolling region
// inside it, the size of the standard screen.
bool fits_screen(const Header &h) {
    return h.maxy == LINES - 1 && h.maxx == COLS - 1 && h.begy == 0 && h.begx == 0 &&
           (h.flags & (kSubwindow | kPad)) == 0 && in(h.cury, 0, h.maxy) && in(h.curx, 0, h.maxx) &&
           in(h.regtop, 0, h.maxy) && in(h.regbottom, 0, h.maxy);
}

// Every row line numbered in order from 1, no more rows than the screen has.
bool rows_well_formed(std::istream &in_stream, long rows) {
    std::string line;
    long expected = 1;
    while (std::getline(in_stream, line)) {
        size_t colon = line.find(':');
        long n = 0;
        if (colon == std::string::npos || !read_number(std::string_view(line).substr(0, colon), n))
            return false;
        if (n != expected++ || n > rows) return false;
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
        } else if (listed(kNumberFields, name)) {
            if (!read_number(value, n)) return false;
            keep(header, name, n);
        } else if (!listed(kCellFields, name)) {
            return false;
        }
    }
    if (line != "rows:" || !fits_screen(header)) return false;
    return rows_well_formed(stream, header.maxy + 1);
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

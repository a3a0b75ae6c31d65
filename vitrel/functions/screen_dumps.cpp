// The screen-dump readers: a file is handed to ncurses only when it holds a
// dump in the text form this ncurses writes, of a screen exactly the size of
// the one it replaces, with nothing in its cells that getwin cannot read
// safely.
#include "functions/screen_dumps.hpp"

#include "module/curses.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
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

// One row's cells as putwin writes them: a character is printable ASCII, a
// doubled backslash, \s for a blank, ^X for a control character, \ooo in
// octal, \uXXXX or \UXXXXXXXX; \+ before a character adds it to the cell
// before (a combining mark); \{NAME|...|Cn} changes the attributes and
// colour pair. getwin takes any bytes here but three: it loops for ever on an
// attribute change left open, reads past the line for a \u or \U cut short by
// its end, and past a cell's characters for a cell of CCHARW_MAX of them
// (ncurses writes such a cell, but cannot read it back).
bool cells_safe(std::string_view cells) {
    constexpr int kFurtherCharacters = CCHARW_MAX - 2;
    int further = 0;      // \+ in the cell so far
    bool joining = false; // the next character joins the cell before
    while (!cells.empty()) {
        size_t length = 1;
        if (cells.front() == '\\' && cells.size() >= 2) {
            char kind = cells[1];
            if (kind == '+') {
                if (++further > kFurtherCharacters) return false;
                joining = true;
                cells.remove_prefix(2);
                continue;
            }
            if (kind == '{') {
                length = cells.find('}');
                if (length == std::string_view::npos) return false;
                cells.remove_prefix(length + 1);
                continue;
            }
            length = kind == 'u' ? 6 : kind == 'U' ? 10 : 2;
            if (cells.size() < length) return false;
        }
        if (!joining) further = 0;
        joining = false;
        cells.remove_prefix(length);
    }
    return true;
}

// Lines are read with a bound that no dump of this screen reaches: the
// longest cell putwin writes (an attribute change naming every attribute and
// a five-digit pair, then a character and its further ones) is under 256
// bytes, and a dump has a first line, fewer header lines than there are
// fields and flags, and one line a row.
constexpr size_t kCellBytes = 256;
constexpr size_t kHeaderLines =
    std::size(kNumberFields) + std::size(kCellFields) + std::size(kFlags) + 1;

class BoundedLines {
  public:
    BoundedLines(std::FILE *stream, size_t line_limit) : stream_(stream), line_limit_(line_limit) {}
    // The next line without its newline; false at the end of the file, or
    // for a line longer than the bound or cut short by the end.
    bool next(std::string &line) {
        line.clear();
        for (int c; (c = getc_unlocked(stream_)) != EOF;) {
            if (c == '\n') return true;
            if (line.size() == line_limit_) return false;
            line.push_back(static_cast<char>(c));
        }
        return false;
    }
    bool at_end() { return getc_unlocked(stream_) == EOF; }

  private:
    std::FILE *stream_;
    size_t line_limit_;
};

// One row line for each of the screen's rows, numbered in order from 1, each
// safe for getwin; nothing after the last.
bool rows_safe(BoundedLines &lines, long rows) {
    std::string line;
    for (long expected = 1; expected <= rows; ++expected) {
        if (!lines.next(line)) return false;
        size_t colon = line.find(':');
        long n = 0;
        if (colon == std::string::npos || !read_number(std::string_view(line).substr(0, colon), n))
            return false;
        if (n != expected || !cells_safe(std::string_view(line).substr(colon + 1))) return false;
    }
    return lines.at_end();
}

bool header_safe(BoundedLines &lines, Header &header) {
    std::string line;
    if (!lines.next(line) || !line.starts_with(kMagic)) return false;
    for (size_t count = 0; count < kHeaderLines && lines.next(line); ++count) {
        if (line == "rows:") return fits_screen(header);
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
        } else if (!listed(kCellFields, name) || !cells_safe(value)) {
            return false;
        }
    }
    return false;
}

// Only a regular file: ncurses opens the file again by name to read it, so
// a pipe would be read twice, and a FIFO without a writer would hang. A file
// larger than any dump of this screen is refused before it is read.
bool well_formed_for_screen(const char *file) {
    int descriptor = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor == -1) return false;
    struct stat status {};
    std::FILE *stream = nullptr;
    const size_t line_limit = 64 + kCellBytes * static_cast<size_t>(std::max(COLS, 1));
    const auto size_limit = static_cast<off_t>(line_limit * (kHeaderLines + 1 + LINES));
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size > size_limit || (stream = fdopen(descriptor, "rb")) == nullptr) {
        close(descriptor);
        return false;
    }
    BoundedLines lines(stream, line_limit);
    Header header;
    bool safe = header_safe(lines, header) && rows_safe(lines, header.maxy + 1);
    std::fclose(stream);
    return safe;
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

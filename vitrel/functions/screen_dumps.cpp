// The screen-dump readers: a file is read once into memory, and its bytes go
// to ncurses's getwin only when they hold a dump in the text form this ncurses
// writes, of a screen exactly the size of the one it replaces, with nothing in
// its cells that getwin cannot read to its end. The image is then copied into
// the screen that each reader sets.
#include "functions/screen_dumps.hpp"

#include "module/curses.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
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

// getwin reads a cell as ncurses's putwin writes one: attribute changes, a
// character, then the characters joined to it. It ends only on what these
// take, and they are held to it:
//  - Attribute changes: a run of "\{...}" groups and stray '}' (a stray '}'
//    is taken as nothing, so ncurses loses a '}' on the screen: it reads the
//    cell from the next byte). Within a group it takes alphanumeric names,
//    '|', 'C' with a decimal pair number, '}' and a nested "\{", and makes no
//    progress, for ever, on any other byte: a sign, a blank, a backslash, a
//    control or non-ASCII byte.
//  - A character: "\\", "\s" for a blank, "\" then three octal digits (the
//    first 0-3), "\u" then four and "\U" then eight hex digits, or one byte;
//    "\" before anything else is a blank and leaves that byte for the next
//    cell. An escape cut short by the end of the line reads past it.
//  - Joined characters: "\+" then a character, at most CCHARW_MAX - 2 of them;
//    with one more the cell's characters lack their terminator (ncurses writes
//    such a cell, but reads past it).
// A cell whose character would come after the end of the line (the line ends
// after attribute changes, or after "\+") reads it from past the end.
bool ascii_alphanumeric(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A pair number as getwin adds up its digits, in an int.
bool pair_digits(std::string_view &text) {
    long pair = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        pair = pair * 10 + (text.front() - '0');
        if (pair > INT32_MAX) return false;
        text.remove_prefix(1);
    }
    return true;
}

// Takes the attribute changes at the start of the text; false where getwin
// would loop for ever.
bool attribute_changes(std::string_view &text) {
    bool open = false;
    while (!text.empty()) {
        char c = text.front();
        if (text.starts_with("\\{")) {
            open = true;
            text.remove_prefix(2);
        } else if (c == '}') {
            open = false;
            text.remove_prefix(1);
        } else if (!open) {
            return true;
        } else if (c == '|') {
            text.remove_prefix(1);
        } else if (c == 'C') {
            text.remove_prefix(1);
            if (!pair_digits(text)) return false;
        } else if (ascii_alphanumeric(c)) {
            while (!text.empty() && ascii_alphanumeric(text.front())) text.remove_prefix(1);
        } else {
            return false;
        }
    }
    return true;
}

// Takes one character; false when the line ends before it does.
bool character(std::string_view &text) {
    if (text.empty()) return false;
    size_t length = 1;
    if (text.front() == '\\' && text.size() >= 2) {
        char kind = text[1];
        if (kind >= '0' && kind <= '3')
            length = 4;
        else if (kind == 'u')
            length = 6;
        else if (kind == 'U')
            length = 10;
        else if (kind == '\\' || kind == 's')
            length = 2;
    }
    if (text.size() < length) return false;
    text.remove_prefix(length);
    return true;
}

bool cell(std::string_view &text) {
    if (!attribute_changes(text) || !character(text)) return false;
    for (int further = 0; text.starts_with("\\+");) {
        text.remove_prefix(2);
        if (++further > CCHARW_MAX - 2 || !character(text)) return false;
    }
    return true;
}

// A NUL byte ends a line for getwin; putwin writes none.
bool cells_safe(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    while (!text.empty())
        if (!cell(text)) return false;
    return true;
}

// The _attrs field is attribute changes alone.
bool attributes_safe(std::string_view text) {
    return text.find('\0') == std::string_view::npos && attribute_changes(text) && text.empty();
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
    BoundedLines(std::string_view text, size_t line_limit) : text_(text), line_limit_(line_limit) {}
    // The next line without its newline; false at the end of the text, or
    // for a line longer than the bound or cut short by the end.
    bool next(std::string_view &line) {
        size_t newline = text_.find('\n');
        if (newline == std::string_view::npos || newline > line_limit_) return false;
        line = text_.substr(0, newline);
        text_.remove_prefix(newline + 1);
        return true;
    }
    bool at_end() const { return text_.empty(); }
    // Where the next line starts, counted from the end of the text.
    size_t left() const { return text_.size(); }

  private:
    std::string_view text_;
    size_t line_limit_;
};

// One row line for each of the screen's rows, numbered in order from 1, each
// safe for getwin; nothing after the last.
bool rows_safe(BoundedLines &lines, long rows) {
    std::string_view line;
    for (long expected = 1; expected <= rows; ++expected) {
        if (!lines.next(line)) return false;
        size_t colon = line.find(':');
        long n = 0;
        if (colon == std::string_view::npos || !read_number(line.substr(0, colon), n)) return false;
        if (n != expected || !cells_safe(line.substr(colon + 1))) return false;
    }
    return lines.at_end();
}

bool header_safe(BoundedLines &lines, Header &header) {
    std::string_view line;
    if (!lines.next(line) || !line.starts_with(kMagic)) return false;
    for (size_t count = 0; count < kHeaderLines && lines.next(line); ++count) {
        if (line == "rows:") return fits_screen(header);
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) return false;
        std::string_view name = line.substr(0, equals);
        std::string_view value = line.substr(equals + 1);
        long n = 0;
        if (name == "flag") {
            if (!listed(kFlags, value)) return false;
        } else if (const NumberField *field = number_field(name)) {
            if (!read_number(value, n)) return false;
            if (field->kept != nullptr) header.*(field->kept) = n;
        } else if (name == "_attrs" ? !attributes_safe(value)
                                    : !listed(kCellFields, name) || !cells_safe(value)) {
            return false;
        }
    }
    return false;
}

// The whole file, read once from one open descriptor, so that what is checked
// is what is read: only a regular file (a FIFO without a writer would hang),
// none larger than any dump of this screen, and none that changes size while
// it is read.
bool read_file(const char *file, size_t size_limit, std::string &bytes) {
    int descriptor = open(file, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor == -1) return false;
    struct stat status {};
    bool readable = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) &&
                    static_cast<size_t>(status.st_size) <= size_limit;
    if (readable) {
        const auto size = static_cast<size_t>(status.st_size);
        bytes.resize(size + 1);
        size_t got = 0;
        for (ssize_t n = 1; n > 0 && got < bytes.size(); got += static_cast<size_t>(n))
            if ((n = read(descriptor, bytes.data() + got, bytes.size() - got)) < 0) n = 0;
        bytes.resize(got);
        readable = got == size;
    }
    close(descriptor);
    return readable;
}

// getwin makes no window of one row or one column, so a dump of such a screen
// is read as one a row and a column larger, the extra cells blank; only the
// screen's own part of the image is taken.
std::string readable_by_getwin(std::string_view dump, size_t rows_line, const Header &header) {
    std::string text(dump.substr(0, rows_line));
    if (header.maxy == 0) text += "_maxy=1\n";
    if (header.maxx == 0) text += "_maxx=1\n";
    text += dump.substr(rows_line);
    if (header.maxy == 0) text += "2:\n";
    return text;
}

// The image in the file, made by getwin from the bytes checked; null for a
// file that holds no well-formed dump of this screen.
WINDOW *read_image(const char *file) {
    if (stdscr == nullptr) return nullptr;
    const size_t line_limit = 64 + kCellBytes * static_cast<size_t>(std::max(COLS, 1));
    std::string bytes;
    if (!read_file(file, line_limit * (kHeaderLines + 1 + static_cast<size_t>(LINES)), bytes))
        return nullptr;
    BoundedLines lines(bytes, line_limit);
    Header header;
    if (!header_safe(lines, header)) return nullptr;
    size_t rows_line = bytes.size() - lines.left() - std::size("rows:");
    if (!rows_safe(lines, header.maxy + 1)) return nullptr;
    std::string text = readable_by_getwin(bytes, rows_line, header);
    std::FILE *stream = fmemopen(text.data(), text.size(), "r");
    if (stream == nullptr) return nullptr;
    WINDOW *image = getwin(stream);
    std::fclose(stream);
    return image;
}

// The image takes the place of what the window held, as ncurses's readers
// put it: its cells, cursor, background and whether the next update clears
// the terminal first. copywin adds the target's background attributes to the
// cells it copies, so the target has a plain one meanwhile.
void take_image(WINDOW *image, WINDOW *screen) {
    cchar_t plain{};
    setcchar(&plain, L" ", A_NORMAL, 0, nullptr);
    wbkgrndset(screen, &plain);
    copywin(image, screen, 0, 0, 0, 0, LINES - 1, COLS - 1, FALSE);
    cchar_t background{};
    wgetbkgrnd(image, &background);
    wbkgrndset(screen, &background);
    wmove(screen, getcury(image), getcurx(image));
    clearok(screen, is_cleared(image));
}

// Reads the file into each of the screen's windows given.
int load(const char *file, std::initializer_list<WINDOW *> screens) {
    WINDOW *image = read_image(file);
    if (image == nullptr) return ERR;
    for (WINDOW *screen : screens) take_image(image, screen);
    delwin(image);
    return OK;
}

// ncurses takes no file for what the terminal shows when leaving curses mode
// restores the screen from before it (rmcup without nrrmc).
bool screen_kept_on_leaving() {
    const char *leave = tigetstr("rmcup");
    return leave != nullptr && leave != reinterpret_cast<char *>(-1) && tigetflag("nrrmc") > 0;
}

} // namespace

int scr_restore(const char *file) { return load(file, {newscr}); }
int scr_init(const char *file) { return screen_kept_on_leaving() ? ERR : load(file, {curscr}); }
int scr_set(const char *file) {
    return screen_kept_on_leaving() ? ERR : load(file, {curscr, newscr});
}

} // namespace vitrel::dumps

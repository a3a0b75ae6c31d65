// Curses routines adapted so a table row can bind them: the standard screen
// made explicit, option pointers filled in, and calls that would misbehave
// refused before they reach curses.
#pragma once

#include "functions/naps.hpp"
#include "functions/putp.hpp"
#include "module/curses.hpp"
#include "startup/label_lines.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace vitrel::routines {

// getch is wgetch on the standard screen of the moment.
inline int getch() { return read_key(stdscr); }
inline int mvgetch(int y, int x) { return ::wmove(stdscr, y, x) == ERR ? ERR : read_key(stdscr); }
// mvwaddstr as the curses header spells it, a move and then the text, without
// the library function's own call of the two: it runs in every drawing loop.
inline int mvwaddstr(WINDOW *window, int y, int x, const char *text) {
    return ::wmove(window, y, x) == ERR ? ERR : ::waddnstr(window, text, -1);
}

// Until a terminal is set up there is no screen for nonl to change.
inline int nonl() { return stdscr != nullptr ? ::nonl() : ERR; }

// ncurses overflows on a scroll or insertion count near INT_MIN; a count past
// the window's height changes the same lines, so it is held to the height.
inline int held_to_height(WINDOW *window, int lines) {
    int rows = getmaxy(window);
    return std::clamp(lines, -rows, rows);
}
inline int wscrl(WINDOW *window, int lines) {
    return ::wscrl(window, held_to_height(window, lines));
}
inline int scrl(int lines) { return routines::wscrl(stdscr, lines); }
inline int insdelln(int lines) { return ::winsdelln(stdscr, held_to_height(stdscr, lines)); }

// ncurses adds a line's length to the cursor position and overflows for a
// length near INT_MIN or INT_MAX. A line stops at the window's edge and a
// length of zero or less draws nothing, so the length is held to the window.
inline int line_length(int n, int room) { return std::clamp(n, 0, room); }
inline int whline(WINDOW *window, chtype ch, int n) {
    return ::whline(window, ch, line_length(n, getmaxx(window)));
}
inline int wvline(WINDOW *window, chtype ch, int n) {
    return ::wvline(window, ch, line_length(n, getmaxy(window)));
}
inline int hline(chtype ch, int n) { return routines::whline(stdscr, ch, n); }
inline int vline(chtype ch, int n) { return routines::wvline(stdscr, ch, n); }
inline int mvhline(int y, int x, chtype ch, int n) {
    return ::wmove(stdscr, y, x) == ERR ? ERR : routines::whline(stdscr, ch, n);
}

// ncurses 6.4 corrupts its heap when it inserts a character wider than the
// whole window (a two-column character on a one-column screen): the next
// resize frees a cell that was never allocated. A C program making the same
// calls fails alike, so such text is refused; bytes that are no character
// are left to ncurses, which shows them one by one.
inline bool fits_for_insertion(WINDOW *window, const char *text) {
    int room = getmaxx(window);
    std::mbstate_t state{};
    for (const char *p = text; *p != '\0';) {
        wchar_t c = 0;
        size_t length = std::mbrtowc(&c, p, MB_CUR_MAX, &state);
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2)) {
            state = {};
            ++p;
            continue;
        }
        if (wcwidth(c) > room) return false;
        p += length;
    }
    return true;
}
inline int insstr(const char *text) {
    return fits_for_insertion(stdscr, text) ? ::insstr(text) : ERR;
}

// mvcur, vidattr and putp (functions/putp.cpp) write through stdio's stdout,
// while the rest of ncurses writes its own buffer straight to the terminal:
// their bytes are flushed at once so they reach the terminal in call order.
template <class R>
R flushed(R result) {
    std::fflush(stdout);
    return result;
}
inline int vidattr(chtype attributes) { return flushed(::vidattr(attributes)); }
// ncurses writes a negative position into its cursor sequence as it is; an
// old position of -1 is its "unknown".
inline int mvcur(int old_row, int old_column, int new_row, int new_column) {
    if (new_row < 0 || new_column < 0) return ERR;
    return flushed(::mvcur(old_row, old_column, new_row, new_column));
}

// getyx and getmaxyx as routines: the row, then the column.
inline void cursor_of(WINDOW *window, int *row, int *column) {
    *row = getcury(window);
    *column = getcurx(window);
}
inline void size_of(WINDOW *window, int *rows, int *columns) {
    *rows = getmaxy(window);
    *columns = getmaxx(window);
}

// A count of 0 (the default) writes the whole text; any other count, a
// negative one included, goes to waddnstr as its low 32 bits (2^32 writes
// nothing).
inline int waddstr(WINDOW *window, const char *text, int64_t count) {
    return count != 0 ? ::waddnstr(window, text, static_cast<int>(count)) : ::waddstr(window, text);
}

inline int color_set(short pair) { return ::color_set(pair, nullptr); }
inline int wcolor_set(WINDOW *window, short pair) { return ::wcolor_set(window, pair, nullptr); }

} // namespace vitrel::routines

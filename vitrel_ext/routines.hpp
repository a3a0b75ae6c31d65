// Curses routines adapted so the companion's rows can bind them: the window,
// position and option arguments curses wants made explicit, by-reference
// outputs as pointers, and sizes and counts that would misbehave refused or
// held before they reach curses, as vitrel's own routines are.
#pragma once

#include "functions/routines.hpp"
#include "module/curses.hpp"

#include <climits>
#include <cstdint>

namespace vitrel::ext {

using routines::line_length;

// ---- window forms ----------------------------------------------------------------

inline int winsdelln(WINDOW *window, int lines) {
    return ::winsdelln(window, routines::held_to_height(window, lines));
}

// Lines from a position: the move, then the line held to the window.
inline int mvwhline(WINDOW *window, int y, int x, chtype ch, int n) {
    return ::wmove(window, y, x) == ERR ? ERR : routines::whline(window, ch, n);
}
inline int mvwvline(WINDOW *window, int y, int x, chtype ch, int n) {
    return ::wmove(window, y, x) == ERR ? ERR : routines::wvline(window, ch, n);
}
inline int mvvline(int y, int x, chtype ch, int n) { return ext::mvwvline(stdscr, y, x, ch, n); }

// Insertion refuses a character wider than the window (functions/routines.hpp).
inline int winsnstr(WINDOW *window, const char *text, int n) {
    return routines::fits_for_insertion(window, text) ? ::winsnstr(window, text, n) : ERR;
}
inline int winsstr(WINDOW *window, const char *text) { return ext::winsnstr(window, text, -1); }
inline int insnstr(const char *text, int n) { return ext::winsnstr(stdscr, text, n); }
inline int mvwinsnstr(WINDOW *window, int y, int x, const char *text, int n) {
    return ::wmove(window, y, x) == ERR ? ERR : ext::winsnstr(window, text, n);
}
inline int mvwinsstr(WINDOW *window, int y, int x, const char *text) {
    return ext::mvwinsnstr(window, y, x, text, -1);
}
inline int mvinsstr(int y, int x, const char *text) {
    return ext::mvwinsnstr(stdscr, y, x, text, -1);
}
inline int mvinsnstr(int y, int x, const char *text, int n) {
    return ext::mvwinsnstr(stdscr, y, x, text, n);
}

// ---- attributes in place ----------------------------------------------------------

// ncurses stores the pair it is given in place without checking it (and the
// pair in the attributes' colour bits where that is 0), and the next refresh
// reads the pair table at that index: both must be pairs that exist (0
// always does).
inline bool pair_exists(int pair) { return pair == 0 || (pair > 0 && pair < COLOR_PAIRS); }
inline bool pairs_exist(attr_t attributes, short pair) {
    return pair_exists(pair) && pair_exists(static_cast<int>(PAIR_NUMBER(attributes)));
}
inline int wchgat(WINDOW *window, int n, attr_t attributes, short pair) {
    return pairs_exist(attributes, pair) ? ::wchgat(window, n, attributes, pair, nullptr) : ERR;
}
inline int chgat(int n, attr_t attributes, short pair) {
    return ext::wchgat(stdscr, n, attributes, pair);
}
inline int mvwchgat(WINDOW *window, int y, int x, int n, attr_t attributes, short pair) {
    return ::wmove(window, y, x) == ERR ? ERR : ext::wchgat(window, n, attributes, pair);
}
inline int mvchgat(int y, int x, int n, attr_t attributes, short pair) {
    return ext::mvwchgat(stdscr, y, x, n, attributes, pair);
}
inline int wattr_get(WINDOW *window, attr_t *attributes, short *pair) {
    return ::wattr_get(window, attributes, pair, nullptr);
}
inline int attr_get(attr_t *attributes, short *pair) {
    return ext::wattr_get(stdscr, attributes, pair);
}

// ---- structure ----------------------------------------------------------------------

inline void begin_of(WINDOW *window, int *row, int *column) {
    *row = getbegy(window);
    *column = getbegx(window);
}
inline void parent_offset_of(WINDOW *window, int *row, int *column) {
    *row = getpary(window);
    *column = getparx(window);
}

// Whether copywin's rectangle lies inside both windows: the destination's
// corners in the destination, the same extent from the source's corner in
// the source. ncurses clips some of this itself, but not all of it.
inline bool rectangle_fits(const WINDOW *src, const WINDOW *dst, int64_t sminrow, int64_t smincol,
                           int64_t dminrow, int64_t dmincol, int64_t dmaxrow, int64_t dmaxcol) {
    if (sminrow < 0 || smincol < 0 || dminrow < 0 || dmincol < 0) return false;
    if (dmaxrow < dminrow || dmaxcol < dmincol) return false;
    if (dmaxrow >= getmaxy(dst) || dmaxcol >= getmaxx(dst)) return false;
    return sminrow + (dmaxrow - dminrow) < getmaxy(src) &&
           smincol + (dmaxcol - dmincol) < getmaxx(src);
}
inline int copywin(const WINDOW *src, WINDOW *dst, int sminrow, int smincol, int dminrow,
                   int dmincol, int dmaxrow, int dmaxcol, int overlay) {
    if (!rectangle_fits(src, dst, sminrow, smincol, dminrow, dmincol, dmaxrow, dmaxcol)) return ERR;
    return ::copywin(src, dst, sminrow, smincol, dminrow, dmincol, dmaxrow, dmaxcol, overlay);
}

// A window keeps to the screen, as vitrel_newwin's do; a pad may grow to the
// cap of vitrel_newpad. A size of 0 or less is no size at all.
inline constexpr int64_t kMaxPadCells = (int64_t{1} << 30) / static_cast<int64_t>(sizeof(cchar_t));
inline bool window_size_allowed(WINDOW *window, int rows, int columns) {
    if (rows <= 0 || columns <= 0) return false;
    // ncurses keeps a pad's size in shorts, as newpad's limit says.
    if (is_pad(window))
        return rows <= SHRT_MAX && columns <= SHRT_MAX && int64_t{rows} * columns <= kMaxPadCells;
    return int64_t{getbegy(window)} + rows <= LINES && int64_t{getbegx(window)} + columns <= COLS;
}
inline int wresize(WINDOW *window, int rows, int columns) {
    return window_size_allowed(window, rows, columns) ? ::wresize(window, rows, columns) : ERR;
}

// ---- refresh control ---------------------------------------------------------------

// ncurses adds the count to the first line unchecked; lines past the window
// are not touched anyway, so the count is held to the window's height.
inline int touchline(WINDOW *window, int start, int count) {
    return ::touchline(window, start, line_length(count, getmaxy(window)));
}
inline int wredrawln(WINDOW *window, int first, int count) {
    return ::wredrawln(window, first, line_length(count, getmaxy(window)));
}

// ---- the terminal -------------------------------------------------------------------

// No terminal has more than 4096 lines or columns or half a million cells
// (a 4K screen in a small font has a third of that); ncurses would allocate
// three screens of the size asked for and redraw every line of them.
inline constexpr int kMaxTerminalSide = 4096;
inline constexpr int64_t kMaxTerminalCells = int64_t{1} << 19;
inline bool terminal_size_allowed(int lines, int columns) {
    return lines > 0 && columns > 0 && lines <= kMaxTerminalSide && columns <= kMaxTerminalSide &&
           int64_t{lines} * columns <= kMaxTerminalCells;
}
inline int resizeterm(int lines, int columns) {
    return terminal_size_allowed(lines, columns) ? ::resizeterm(lines, columns) : ERR;
}
inline bool is_term_resized(int lines, int columns) {
    return terminal_size_allowed(lines, columns) && ::is_term_resized(lines, columns);
}
inline int colors() { return COLORS; }
inline int color_pairs() { return COLOR_PAIRS; }

} // namespace vitrel::ext

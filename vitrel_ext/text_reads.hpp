// Reading a line's text back into the caller's variable: the window and
// position forms of vitrel_instr, and the forms with a count of bytes.
#pragma once

#include "vitrel_ext/by_hand.hpp"

namespace vitrel::ext {

// Text a routine writes into a buffer of bytes + 1 (its NUL), stored into the
// caller's variable; the routine's result becomes the function's.
void text_into(ulex_value *result, ulex_value *text, int bytes,
               int (*routine)(WINDOW *, char *, int), WINDOW *window);

// From the window's cursor, at most count bytes (a negative count: the rest
// of the line), into text; the routine's result, or ERR when the move fails.
void read_line(ulex_value *result, WINDOW *window, ulex_value *text, int64_t count);
void read_line_at(ulex_value *result, WINDOW *window, int y, int x, ulex_value *text,
                  int64_t count);

inline void innstr(ulex_value *r, ulex_value *text, int64_t n) { read_line(r, stdscr, text, n); }
inline void winstr(ulex_value *r, WINDOW *w, ulex_value *text) { read_line(r, w, text, -1); }
inline void winnstr(ulex_value *r, WINDOW *w, ulex_value *text, int64_t n) {
    read_line(r, w, text, n);
}
inline void mvinstr(ulex_value *r, int y, int x, ulex_value *text) {
    read_line_at(r, stdscr, y, x, text, -1);
}
inline void mvinnstr(ulex_value *r, int y, int x, ulex_value *text, int64_t n) {
    read_line_at(r, stdscr, y, x, text, n);
}
inline void mvwinstr(ulex_value *r, WINDOW *w, int y, int x, ulex_value *text) {
    read_line_at(r, w, y, x, text, -1);
}
inline void mvwinnstr(ulex_value *r, WINDOW *w, int y, int x, ulex_value *text, int64_t n) {
    read_line_at(r, w, y, x, text, n);
}

inline constexpr Spec kInnstrSpec = "z/l";
inline constexpr Spec kWinstrSpec = "rz/";
inline constexpr Spec kWinnstrSpec = "rz/l";
inline constexpr Spec kMvinstrSpec = "llz/";
inline constexpr Spec kMvinnstrSpec = "llz/l";
inline constexpr Spec kMvwinstrSpec = "rllz/";
inline constexpr Spec kMvwinnstrSpec = "rllz/l";

inline constexpr ulex_function_entry kTextReadRows[] = {
    row<kInnstrSpec, 1>("vitrel_innstr", by_hand<kInnstrSpec, Guarded, &innstr>),
    row<kWinstrSpec, 0, 1>("vitrel_winstr", by_hand<kWinstrSpec, Unguarded, &winstr>),
    row<kWinnstrSpec, 0, 1>("vitrel_winnstr", by_hand<kWinnstrSpec, Unguarded, &winnstr>),
    row<kMvinstrSpec, 0, 0, 1>("vitrel_mvinstr", by_hand<kMvinstrSpec, Guarded, &mvinstr>),
    row<kMvinnstrSpec, 0, 0, 1>("vitrel_mvinnstr", by_hand<kMvinnstrSpec, Guarded, &mvinnstr>),
    row<kMvwinstrSpec, 0, 0, 0, 1>("vitrel_mvwinstr", by_hand<kMvwinstrSpec, Unguarded, &mvwinstr>),
    row<kMvwinnstrSpec, 0, 0, 0, 1>("vitrel_mvwinnstr",
                                    by_hand<kMvwinnstrSpec, Unguarded, &mvwinnstr>),
};

} // namespace vitrel::ext

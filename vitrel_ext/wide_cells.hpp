// Wide cells: a character given as a UTF-8 string (a base and its combining
// marks) with its attributes and colour pair, written into a window or read
// back from one into three variables. No curses structure reaches a script.
#pragma once

#include "vitrel_ext/by_hand.hpp"

#include <string_view>

namespace vitrel::ext {

// The code points of one character cell into wide, ended by L'\0': a base
// and up to CCHARW_MAX - 1 combining marks (characters of no width).
bool one_character(std::string_view text, wchar_t (&wide)[CCHARW_MAX + 1]);
// The warning for text that is not one character; the result stays null.
void warn_not_a_character(std::string_view text, bool marks_allowed);

void add_character(ulex_value *result, WINDOW *window, std::string_view ch, attr_t attributes,
                   short pair);
void add_character_at(ulex_value *result, WINDOW *window, int y, int x, std::string_view ch,
                      attr_t attributes, short pair);
inline void add_wch(ulex_value *r, std::string_view ch, attr_t a, short p) {
    add_character(r, stdscr, ch, a, p);
}
inline void mvadd_wch(ulex_value *r, int y, int x, std::string_view ch, attr_t a, short p) {
    add_character_at(r, stdscr, y, x, ch, a, p);
}

void read_character(ulex_value *result, WINDOW *window, ulex_value *ch, ulex_value *attributes,
                    ulex_value *pair);
inline void in_wch(ulex_value *r, ulex_value *ch, ulex_value *a, ulex_value *p) {
    read_character(r, stdscr, ch, a, p);
}

inline constexpr Spec kInWchSpec = "z/z/z/";
inline constexpr Spec kWinWchSpec = "rz/z/z/";

inline constexpr ulex_function_entry kWideCellRows[] = {
    row("vitrel_add_wch", by_hand<"sll", Guarded, &add_wch>),
    row("vitrel_wadd_wch", by_hand<"rsll", Unguarded, &add_character>),
    row("vitrel_mvadd_wch", by_hand<"llsll", Guarded, &mvadd_wch>),
    row("vitrel_mvwadd_wch", by_hand<"rllsll", Unguarded, &add_character_at>),
    row<kInWchSpec, 1, 1, 1>("vitrel_in_wch", by_hand<kInWchSpec, Guarded, &in_wch>),
    row<kWinWchSpec, 0, 1, 1, 1>("vitrel_win_wch",
                                 by_hand<kWinWchSpec, Unguarded, &read_character>),
};

} // namespace vitrel::ext

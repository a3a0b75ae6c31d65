// Windows' structure: where a window begins, on the screen and in its parent;
// moving and resizing it; subwindows and copies; and copying cells between
// windows.
#pragma once

#include "vitrel_ext/by_hand.hpp"
#include "vitrel_ext/routines.hpp"

namespace vitrel::ext {

// A subwindow at (y, x) in its parent's own coordinates (derwin, subpad), or
// at (y, x) on the screen (subwin); false when it would not lie inside the
// parent (a size of 0 reaches the parent's edge, as with derwin).
void derwin(ulex_value *result, WindowCell *parent, int rows, int columns, int y, int x);
void subwin(ulex_value *result, WindowCell *parent, int rows, int columns, int y, int x);
void subpad(ulex_value *result, WindowCell *pad, int rows, int columns, int y, int x);
// A window of its own with the cells of the given one.
void dupwin(ulex_value *result, WindowCell *window);

// The source comes first, as ncurses has it; the routines take it as const.
inline int overlay(WINDOW *src, WINDOW *dst) { return ::overlay(src, dst); }
inline int overwrite(WINDOW *src, WINDOW *dst) { return ::overwrite(src, dst); }
inline int copy_window(WINDOW *src, WINDOW *dst, int sminrow, int smincol, int dminrow, int dmincol,
                       int dmaxrow, int dmaxcol, int overlay) {
    return ext::copywin(src, dst, sminrow, smincol, dminrow, dmincol, dmaxrow, dmaxcol, overlay);
}

inline constexpr Spec kPlaceSpec = "rz/z/";

inline constexpr ulex_function_entry kStructureRows[] = {
    row<kPlaceSpec, 0, 1, 1>("vitrel_getbegyx", bind<kPlaceSpec, &begin_of, Unguarded, Null>),
    row<kPlaceSpec, 0, 1, 1>("vitrel_getparyx",
                             bind<kPlaceSpec, &parent_offset_of, Unguarded, Null>),
    row("vitrel_mvwin", bind<"rcc", &mvwin, Unguarded, Int>),
    row("vitrel_wresize", bind<"rll", &ext::wresize, Unguarded, Int>),
    row("vitrel_derwin", by_hand<"rllll", Unguarded, &ext::derwin>),
    row("vitrel_subwin", by_hand<"rllll", Unguarded, &ext::subwin>),
    row("vitrel_subpad", by_hand<"rllll", Unguarded, &ext::subpad>),
    row("vitrel_mvderwin", bind<"rcc", &mvderwin, Unguarded, Int>),
    row("vitrel_dupwin", by_hand<"r", Unguarded, &ext::dupwin>),
    row("vitrel_overlay", bind<"rr", &ext::overlay, Unguarded, Int>),
    row("vitrel_overwrite", bind<"rr", &ext::overwrite, Unguarded, Int>),
    row("vitrel_copywin", bind<"rrlllllll", &copy_window, Unguarded, Int>),
};

// Refresh control: what curses takes as changed, and how it redraws.
inline constexpr ulex_function_entry kRefreshControlRows[] = {
    row("vitrel_touchwin", bind<"r", &touchwin, Unguarded, Int>),
    row("vitrel_untouchwin", bind<"r", &untouchwin, Unguarded, Int>),
    row("vitrel_touchline", bind<"rll", &ext::touchline, Unguarded, Int>),
    row("vitrel_is_wintouched", bind<"r", &is_wintouched, Unguarded, BoolInt>),
    row("vitrel_redrawwin", bind<"r", &redrawwin, Unguarded, Int>),
    row("vitrel_wredrawln", bind<"rll", &ext::wredrawln, Unguarded, Int>),
    row("vitrel_clearok", bind<"rb", &clearok, Unguarded, Int>),
    row("vitrel_leaveok", bind<"rb", &leaveok, Unguarded, Int>),
    row("vitrel_idlok", bind<"rb", &idlok, Unguarded, Int>),
    row("vitrel_immedok", bind<"rb", &immedok, Unguarded, Null>),
};

// Attributes in place, and the current ones read back.
inline constexpr Spec kAttrGetSpec = "z/z/";
inline constexpr Spec kWattrGetSpec = "rz/z/";

inline constexpr ulex_function_entry kAttributeRows[] = {
    row("vitrel_chgat", bind<"lll", &ext::chgat, Guarded, Int>),
    row("vitrel_wchgat", bind<"rlll", &ext::wchgat, Unguarded, Int>),
    row("vitrel_mvchgat", bind<"lllll", &ext::mvchgat, Guarded, Int>),
    row("vitrel_mvwchgat", bind<"rlllll", &ext::mvwchgat, Unguarded, Int>),
    row<kAttrGetSpec, 1, 1>("vitrel_attr_get", bind<kAttrGetSpec, &ext::attr_get, Guarded, Int>),
    row<kWattrGetSpec, 0, 1, 1>("vitrel_wattr_get",
                                bind<kWattrGetSpec, &ext::wattr_get, Unguarded, Int>),
};

// The terminal as a whole: its size and its colours.
inline constexpr ulex_function_entry kTerminalRows[] = {
    row("vitrel_resizeterm", bind<"ll", &ext::resizeterm, Guarded, Int>),
    row("vitrel_is_term_resized", bind<"ll", &ext::is_term_resized, Guarded, BoolInt>),
    row("vitrel_colors", bind<"", &ext::colors, Guarded, Int>),
    row("vitrel_color_pairs", bind<"", &ext::color_pairs, Guarded, Int>),
};

} // namespace vitrel::ext

// The text output and positioning functions on the standard screen: text and
// cell strings, the cursor, lines and the border, a soft label's text, and the
// screen dumps.
#pragma once

#include "functions/routines.hpp"
#include "functions/screen_dumps.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

// Maps vitrel_ names to standard-screen routines, with one format letter for each argument in the
// routine's own order: "llsl" for mvaddnstr is row, column, text and count, so swapping letters
// would misread the call. The three dump readers must keep their dumps:: prefix, because the plain
// names are ncurses's own readers, which skip the checks and can hang on a malformed file;
// scr_dump only writes and goes straight to ncurses. The result form follows the routine as well:
// mvinch returns a chtype, an unsigned value with attribute bits above the character, hence UInt,
// where most rows return a status.
inline constexpr ulex_function_entry kTextOutputRows[] = {
    row("vitrel_move", bind<"ll", &move, Guarded, Int>),
    row("vitrel_addstr", bind<"s", &addstr, Guarded, Int>),
    row("vitrel_putp", bind<"s", &routines::putp, Guarded, Int>),
    row("vitrel_scr_dump", bind<"s", &scr_dump, Guarded, Int>),
    row("vitrel_scr_init", bind<"s", &dumps::scr_init, Guarded, Int>),
    row("vitrel_scr_restore", bind<"s", &dumps::scr_restore, Guarded, Int>),
    row("vitrel_scr_set", bind<"s", &dumps::scr_set, Guarded, Int>),
    row("vitrel_mvaddch", bind<"lll", &mvaddch, Guarded, Int>),
    row("vitrel_mvaddchnstr", bind<"llsl", &mvaddchnstr, Guarded, Int>),
    row("vitrel_addchnstr", bind<"sl", &addchnstr, Guarded, Int>),
    row("vitrel_mvaddchstr", bind<"lls", &mvaddchstr, Guarded, Int>),
    row("vitrel_addchstr", bind<"s", &addchstr, Guarded, Int>),
    row("vitrel_mvaddnstr", bind<"llsl", &mvaddnstr, Guarded, Int>),
    row("vitrel_addnstr", bind<"sl", &addnstr, Guarded, Int>),
    row("vitrel_mvaddstr", bind<"lls", &mvaddstr, Guarded, Int>),
    row("vitrel_mvdelch", bind<"ll", &mvdelch, Guarded, Int>),
    row("vitrel_mvgetch", bind<"ll", &routines::mvgetch, Guarded, Int>),
    row("vitrel_mvinch", bind<"ll", &mvinch, Guarded, UInt>),
    row("vitrel_insstr", bind<"s", &routines::insstr, Guarded, Int>),
    row("vitrel_mvhline", bind<"llll", &routines::mvhline, Guarded, Int>),
    row("vitrel_mvcur", bind<"cccc", &routines::mvcur, Guarded, Int>),
    row("vitrel_border", bind<"llllllll", &border, Guarded, Int>),
    row("vitrel_hline", bind<"ll", &routines::hline, Guarded, Int>),
    row("vitrel_vline", bind<"ll", &routines::vline, Guarded, Int>),
    row("vitrel_keyok", bind<"ll", &keyok, Guarded, Int>),
    row("vitrel_slk_set", bind<"lsl", &slk_set, Guarded, OkBoolean>),
};

} // namespace vitrel

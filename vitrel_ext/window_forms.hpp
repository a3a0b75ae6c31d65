// The window and position forms of the standard-screen routines that vitrel
// publishes for the standard screen only: a window handle first (w), a
// position first (mv) or both (mvw), each as ncurses defines it.
#pragma once

#include "startup/call_frame.hpp"
#include "vitrel_ext/routines.hpp"

namespace vitrel::ext {

// Binds script function names to curses routines, one row each, with no code of its own beyond the
// table. The spec string follows the routine's parameters in order: "rllsl" for mvwaddnstr is
// window, y, x, text and count. Rows whose spec starts with r are Unguarded; those without a
// window handle work on the standard screen and are Guarded, so a new row has to keep the two in
// step. The last argument follows the return type: UInt where curses returns a chtype, Null where
// it returns void, Int elsewhere. Names with ext:: pick this namespace's own functions.
inline constexpr ulex_function_entry kWindowFormRows[] = {
    row("vitrel_waddnstr", bind<"rsl", &waddnstr, Unguarded, Int>),
    row("vitrel_mvwaddnstr", bind<"rllsl", &mvwaddnstr, Unguarded, Int>),
    row("vitrel_mvwaddch", bind<"rlll", &mvwaddch, Unguarded, Int>),
    row("vitrel_wechochar", bind<"rl", &wechochar, Unguarded, Int>),
    row("vitrel_waddchstr", bind<"rs", &waddchstr, Unguarded, Int>),
    row("vitrel_waddchnstr", bind<"rsl", &waddchnstr, Unguarded, Int>),
    row("vitrel_mvwaddchstr", bind<"rlls", &mvwaddchstr, Unguarded, Int>),
    row("vitrel_mvwaddchnstr", bind<"rllsl", &mvwaddchnstr, Unguarded, Int>),
    row("vitrel_winsch", bind<"rl", &winsch, Unguarded, Int>),
    row("vitrel_mvinsch", bind<"lll", &mvinsch, Guarded, Int>),
    row("vitrel_mvwinsch", bind<"rlll", &mvwinsch, Unguarded, Int>),
    row("vitrel_winsstr", bind<"rs", &ext::winsstr, Unguarded, Int>),
    row("vitrel_winsnstr", bind<"rsl", &ext::winsnstr, Unguarded, Int>),
    row("vitrel_insnstr", bind<"sl", &ext::insnstr, Guarded, Int>),
    row("vitrel_mvinsstr", bind<"lls", &ext::mvinsstr, Guarded, Int>),
    row("vitrel_mvinsnstr", bind<"llsl", &ext::mvinsnstr, Guarded, Int>),
    row("vitrel_mvwinsstr", bind<"rlls", &ext::mvwinsstr, Unguarded, Int>),
    row("vitrel_mvwinsnstr", bind<"rllsl", &ext::mvwinsnstr, Unguarded, Int>),
    row("vitrel_box", bind<"rll", &box, Unguarded, Int>),
    row("vitrel_mvvline", bind<"llll", &ext::mvvline, Guarded, Int>),
    row("vitrel_mvwhline", bind<"rllll", &ext::mvwhline, Unguarded, Int>),
    row("vitrel_mvwvline", bind<"rllll", &ext::mvwvline, Unguarded, Int>),
    row("vitrel_wdelch", bind<"r", &wdelch, Unguarded, Int>),
    row("vitrel_mvwdelch", bind<"rll", &mvwdelch, Unguarded, Int>),
    row("vitrel_wdeleteln", bind<"r", &wdeleteln, Unguarded, Int>),
    row("vitrel_winsertln", bind<"r", &winsertln, Unguarded, Int>),
    row("vitrel_winsdelln", bind<"rl", &ext::winsdelln, Unguarded, Int>),
    row("vitrel_wclrtobot", bind<"r", &wclrtobot, Unguarded, Int>),
    row("vitrel_wclrtoeol", bind<"r", &wclrtoeol, Unguarded, Int>),
    // A cell as an integer, as vitrel_mvinch gives it.
    row("vitrel_winch", bind<"r", &winch, Unguarded, UInt>),
    row("vitrel_mvwinch", bind<"rll", &mvwinch, Unguarded, UInt>),
    row("vitrel_wbkgd", bind<"rl", &wbkgd, Unguarded, Int>),
    row("vitrel_wbkgdset", bind<"rl", &wbkgdset, Unguarded, Null>),
    row("vitrel_getbkgd", bind<"r", &getbkgd, Unguarded, UInt>),
    row("vitrel_wtimeout", bind<"rl", &wtimeout, Unguarded, Null>),
};

} // namespace vitrel::ext

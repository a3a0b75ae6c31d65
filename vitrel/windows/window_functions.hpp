// The window and pad functions: what the standard-screen functions do, on the
// window or pad of the handle given first.
#pragma once

#include "functions/routines.hpp"
#include "startup/call_frame.hpp"
#include "windows/on_screen.hpp"

namespace vitrel {

// The type-spec of getyx and getmaxyx, which their rows check: the handle,
// then the variables for the row and the column.
inline constexpr Spec kPositionSpec = "rz/z/";

inline constexpr ulex_function_entry kWindowRows[] = {
    row("vitrel_werase", bind<"r", &werase, Unguarded, Int>),
    row("vitrel_wclear", bind<"r", &wclear, Unguarded, Int>),
    row("vitrel_wrefresh", bind<"r", &routines::wrefresh, Unguarded, Int>),
    row("vitrel_wnoutrefresh", bind<"r", &routines::wnoutrefresh, Unguarded, Int>),
    row("vitrel_wgetch", bind<"r", &routines::wgetch, Unguarded, Int>),
    row("vitrel_wstandout", bind<"r", &wstandout, Unguarded, Int>),
    row("vitrel_wstandend", bind<"r", &wstandend, Unguarded, Int>),
    row("vitrel_wattrset", bind<"rl", &wattrset, Unguarded, Int>),
    row("vitrel_wattron", bind<"rl", &wattron, Unguarded, Int>),
    row("vitrel_wattroff", bind<"rl", &wattroff, Unguarded, Int>),
    row("vitrel_waddch", bind<"rl", &waddch, Unguarded, Int>),
    row("vitrel_whline", bind<"rll", &routines::whline, Unguarded, Int>),
    row("vitrel_wvline", bind<"rll", &routines::wvline, Unguarded, Int>),
    row("vitrel_wborder", bind<"rllllllll", &wborder, Unguarded, Int>),
    row("vitrel_wscrl", bind<"rl", &routines::wscrl, Guarded, Int>),
    row("vitrel_wsetscrreg", bind<"rll", &wsetscrreg, Guarded, Int>),
    row("vitrel_scrollok", bind<"rb", &scrollok, Guarded, Int>),
    row("vitrel_meta", bind<"rb", &meta, Unguarded, Int>),
    row("vitrel_keypad", bind<"rb", &keypad, Unguarded, Int>),
    row("vitrel_prefresh", bind<"rllllll", &prefresh, Unguarded, Int>),
    row("vitrel_pnoutrefresh", bind<"rllllll", &pnoutrefresh, Unguarded, Int>),
    row("vitrel_waddstr", bind<"rs|l", &routines::waddstr, Unguarded, Int>),
    row("vitrel_mvwaddstr", bind<"rlls", &routines::mvwaddstr, Unguarded, Int>),
    // The coordinates may be of any type.
    row("vitrel_wmove", bind<"rzz", &wmove, Unguarded, Int>),
    row<kPositionSpec, 0, 1, 1>("vitrel_getyx",
                                bind<kPositionSpec, &routines::cursor_of, Unguarded, Null>),
    row<kPositionSpec, 0, 1, 1>("vitrel_getmaxyx",
                                bind<kPositionSpec, &routines::size_of, Unguarded, Null>),
};

} // namespace vitrel

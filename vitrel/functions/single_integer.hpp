// The functions that take one integer, narrowed to the routine's parameter:
// character output, attributes, background, scrolling, input timing, the
// push-back queue, cursor visibility, pauses and the soft labels.
#pragma once

#include "functions/routines.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

// Pairs vitrel_ names with curses routines that take one integer, in a table built at compile
// time; a row gives the argument format, the routine, the guard and the form of the result. The
// last three routines return void in ncurses, so their rows use Null and a caller learns nothing
// of success. Int isn't always a plain status: curs_set gives the former visibility, 0 to 2, or
// ERR. The rows for slk_init and use_env are Unguarded, since ncurses wants both called before
// initscr. No terminating entry closes the table, so its length must come from the array itself.
inline constexpr ulex_function_entry kSingleIntegerRows[] = {
    row("vitrel_addch", bind<"l", &addch, Guarded, Int>),
    row("vitrel_attroff", bind<"l", &attroff, Guarded, Int>),
    row("vitrel_attron", bind<"l", &attron, Guarded, Int>),
    row("vitrel_attrset", bind<"l", &attrset, Guarded, Int>),
    row("vitrel_bkgd", bind<"l", &bkgd, Guarded, Int>),
    row("vitrel_curs_set", bind<"l", &curs_set, Guarded, Int>),
    row("vitrel_delay_output", bind<"l", &routines::delay_output, Guarded, Int>),
    row("vitrel_echochar", bind<"l", &echochar, Guarded, Int>),
    row("vitrel_halfdelay", bind<"l", &halfdelay, Guarded, Int>),
    row("vitrel_has_key", bind<"l", &has_key, Guarded, BoolInt>),
    row("vitrel_insch", bind<"l", &insch, Guarded, Int>),
    row("vitrel_insdelln", bind<"l", &routines::insdelln, Guarded, Int>),
    row("vitrel_napms", bind<"l", &routines::napms, Guarded, Int>),
    row("vitrel_scrl", bind<"l", &routines::scrl, Guarded, Int>),
    row("vitrel_slk_attroff", bind<"l", &slk_attroff, Guarded, Int>),
    row("vitrel_slk_attron", bind<"l", &slk_attron, Guarded, Int>),
    row("vitrel_slk_attrset", bind<"l", &slk_attrset, Guarded, Int>),
    row("vitrel_slk_color", bind<"l", &slk_color, Guarded, Int>),
    row("vitrel_slk_init", bind<"l", &slk_init_noted, Unguarded, Int>),
    row("vitrel_typeahead", bind<"l", &typeahead, Guarded, Int>),
    row("vitrel_ungetch", bind<"l", &ungetch, Guarded, Int>),
    row("vitrel_vidattr", bind<"l", &routines::vidattr, Guarded, Int>),
    row("vitrel_bkgdset", bind<"l", &bkgdset, Guarded, Null>),
    row("vitrel_timeout", bind<"l", &timeout, Guarded, Null>),
    row("vitrel_use_env", bind<"l", &use_env, Unguarded, Null>),
};

} // namespace vitrel

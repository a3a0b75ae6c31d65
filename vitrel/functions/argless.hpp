// The argument-less functions on the standard screen, the terminal's modes,
// the input queue and the soft-label line: one row each.
#pragma once

#include "functions/routines.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

// Each row ties a script name to a routine, with an empty type-spec because there are no
// arguments, then the guard and the way the return value is stored. The last must suit the
// routine: Null for those returning void, such as qiflush, BoolInt for yes/no answers and UInt for
// the attribute mask of termattrs. The two Unguarded rows can run before the screen is set up:
// curses expects filter ahead of initscr, and routines::nonl itself answers ERR while stdscr is
// null. A plain curses routine belongs under Guarded unless it too copes without a screen.
inline constexpr ulex_function_entry kArglessRows[] = {
    row("vitrel_getch", bind<"", &routines::getch, Guarded, Int>),
    row("vitrel_refresh", bind<"", &refresh, Guarded, Int>),
    row("vitrel_standout", bind<"", &standout, Guarded, Int>),
    row("vitrel_standend", bind<"", &standend, Guarded, Int>),
    row("vitrel_baudrate", bind<"", &baudrate, Guarded, Int>),
    row("vitrel_beep", bind<"", &beep, Guarded, Int>),
    row("vitrel_cbreak", bind<"", &cbreak, Guarded, Int>),
    row("vitrel_clear", bind<"", &clear, Guarded, Int>),
    row("vitrel_clrtobot", bind<"", &clrtobot, Guarded, Int>),
    row("vitrel_clrtoeol", bind<"", &clrtoeol, Guarded, Int>),
    row("vitrel_def_prog_mode", bind<"", &def_prog_mode, Guarded, Int>),
    row("vitrel_reset_prog_mode", bind<"", &reset_prog_mode, Guarded, Int>),
    row("vitrel_def_shell_mode", bind<"", &def_shell_mode, Guarded, Int>),
    row("vitrel_reset_shell_mode", bind<"", &reset_shell_mode, Guarded, Int>),
    row("vitrel_delch", bind<"", &delch, Guarded, Int>),
    row("vitrel_deleteln", bind<"", &deleteln, Guarded, Int>),
    row("vitrel_doupdate", bind<"", &doupdate, Guarded, Int>),
    row("vitrel_echo", bind<"", &echo, Guarded, Int>),
    row("vitrel_erase", bind<"", &erase, Guarded, Int>),
    row("vitrel_flash", bind<"", &flash, Guarded, Int>),
    row("vitrel_flushinp", bind<"", &flushinp, Guarded, Int>),
    row("vitrel_insertln", bind<"", &insertln, Guarded, Int>),
    row("vitrel_nl", bind<"", &nl, Guarded, Int>),
    row("vitrel_nocbreak", bind<"", &nocbreak, Guarded, Int>),
    row("vitrel_noecho", bind<"", &noecho, Guarded, Int>),
    row("vitrel_nonl", bind<"", &routines::nonl, Unguarded, Int>),
    row("vitrel_noraw", bind<"", &noraw, Guarded, Int>),
    row("vitrel_raw", bind<"", &raw, Guarded, Int>),
    row("vitrel_resetty", bind<"", &resetty, Guarded, Int>),
    row("vitrel_savetty", bind<"", &savetty, Guarded, Int>),
    row("vitrel_slk_clear", bind<"", &slk_clear, Guarded, Int>),
    row("vitrel_slk_noutrefresh", bind<"", &slk_noutrefresh, Guarded, Int>),
    row("vitrel_slk_refresh", bind<"", &slk_refresh, Guarded, Int>),
    row("vitrel_slk_restore", bind<"", &slk_restore, Guarded, Int>),
    row("vitrel_slk_touch", bind<"", &slk_touch, Guarded, Int>),
    row("vitrel_has_ic", bind<"", &has_ic, Guarded, BoolInt>),
    row("vitrel_has_il", bind<"", &has_il, Guarded, BoolInt>),
    row("vitrel_isendwin", bind<"", &isendwin, Guarded, BoolInt>),
    row("vitrel_termattrs", bind<"", &termattrs, Guarded, UInt>),
    row("vitrel_filter", bind<"", &filter, Unguarded, Null>),
    row("vitrel_noqiflush", bind<"", &noqiflush, Guarded, Null>),
    row("vitrel_qiflush", bind<"", &qiflush, Guarded, Null>),
};

} // namespace vitrel

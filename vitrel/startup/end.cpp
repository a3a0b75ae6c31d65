// Leaving curses mode, for vitrel_end and the shut-down callback. endwin runs
// only while curses mode is on: a second one would leave the alternate screen
// again and put the cursor back over what the script printed since. But a mode
// routine called after endwin (cbreak, raw, halfdelay, reset_prog_mode, the
// modes vitrel_init sets) puts the terminal back into program modes while
// curses mode stays ended; those modes are then undone with reset_shell_mode,
// which moves no cursor and draws nothing.
#include "startup/init.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace vitrel {
namespace {

// The terminal's modes just after the last endwin: the shell's, as ncurses
// put them back. Process-wide, as the terminal is.
termios g_shell_modes{};
bool g_shell_modes_known = false;

bool terminal_modes(termios &modes) { return tcgetattr(terminal_descriptor(), &modes) == 0; }

bool same_modes(const termios &a, const termios &b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

} // namespace

// ncurses sets the modes on the terminal it writes to, and writes to standard
// error when standard output is no terminal (redirected to a file or a pipe).
int terminal_descriptor() {
    int out = fileno(stdout);
    return out == STDOUT_FILENO && isatty(out) == 0 ? STDERR_FILENO : out;
}

int end_curses() {
    // What ncurses wrote through stdio goes before endwin's own bytes.
    std::fflush(stdout);
    if (!isendwin()) {
        int ended = endwin();
        g_shell_modes_known = terminal_modes(g_shell_modes);
        return ended;
    }
    // Where neither standard output nor standard error is a terminal, ncurses
    // set no modes, and reset_shell_mode would only write keypad bytes after
    // what the script printed.
    termios now{};
    if (!terminal_modes(now) || (g_shell_modes_known && same_modes(now, g_shell_modes))) return OK;
    return reset_shell_mode();
}

} // namespace vitrel

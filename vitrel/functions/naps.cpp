// ncurses's napms sleeps again after a signal for the time still left, and its
// delay_output sleeps through napms on a terminal without a padding character.
// These waits give way to a handled signal instead; what the signal means is
// the host's business (a stop signal ends the script, a resize does not).
#include "functions/naps.hpp"

#include "module/curses.hpp"

#include <ncursesw/term.h>

#include <ctime>

namespace vitrel::routines {
namespace {

// One sleep, cut short by a handled signal: false then.
bool sleep_once(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    return nanosleep(&t, nullptr) == 0;
}

// A zero delay flushes the output, or fails without a terminal. Then, with no
// padding character, ncurses would sleep: the sleep is done here; with one, the
// delay is padding written out, which does not wait. 1 for a wait that ran
// out, 0 for a sleep a signal cut short, ERR without a terminal.
int wait_padded(int ms) {
    if (::delay_output(0) == ERR) return ERR;
    if (!no_pad_char) return ::delay_output(ms) == OK ? 1 : ERR;
    return sleep_once(ms) ? 1 : 0;
}

} // namespace

// curses reads a negative count as a huge unsigned wait: refused.
int napms(int ms) {
    if (ms < 0) return ERR;
    sleep_once(ms);
    return OK;
}

int delay_output(int ms) { return ms < 0 || wait_padded(ms) == ERR ? ERR : OK; }

bool pad(int ms) { return wait_padded(ms) == 1; }

} // namespace vitrel::routines

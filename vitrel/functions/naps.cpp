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

// One sleep, cut short by a handled signal.
int sleep_once(int ms) {
    timespec t{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
    return OK;
}

} // namespace

// curses reads a negative count as a huge unsigned wait: refused.
int napms(int ms) { return ms < 0 ? ERR : sleep_once(ms); }

// A zero delay flushes the output, or fails without a terminal. Then, with no
// padding character, ncurses would sleep: the sleep is done here; with one, the
// delay is padding written out, which does not wait.
int delay_output(int ms) {
    if (ms < 0 || ::delay_output(0) == ERR) return ERR;
    return no_pad_char ? sleep_once(ms) : ::delay_output(ms);
}

} // namespace vitrel::routines

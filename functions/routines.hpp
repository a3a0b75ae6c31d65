// Curses routines adapted so a table row can bind them: the standard screen
// made explicit, option pointers filled in, and calls that would misbehave
// refused before they reach curses.
#pragma once

#include "module/curses.hpp"
#include "module/globals.hpp"

namespace vitrel::routines {

// getch is wgetch on the standard screen of the moment.
inline int getch() { return wgetch(stdscr); }

// Before vitrel_init there is no screen for nonl to change.
inline int nonl() { return initialized() != 0 ? ::nonl() : ERR; }

// curses reads a negative count as a huge unsigned wait.
inline int napms(int ms) { return ms < 0 ? ERR : ::napms(ms); }
inline int delay_output(int ms) { return ms < 0 ? ERR : ::delay_output(ms); }

inline int color_set(short pair) { return ::color_set(pair, nullptr); }
inline int wcolor_set(WINDOW *window, short pair) { return ::wcolor_set(window, pair, nullptr); }

} // namespace vitrel::routines

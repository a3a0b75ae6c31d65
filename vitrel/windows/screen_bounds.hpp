// Whether a window lies wholly on the screen as it is now. ncurses keeps a
// window where it is when the terminal shrinks under it; what copies such a
// window to the screen, or reads through it (a read refreshes it first), is
// refused until the script moves it back or the terminal grows again. Both
// modules ask, so it lives with the handles.
#pragma once

#include "module/curses.hpp"

namespace vitrel {

bool lies_on_screen(const WINDOW *window);

} // namespace vitrel

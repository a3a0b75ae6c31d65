// Copying a window to the screen only while it lies on the screen. ncurses
// keeps a window where it is when the terminal shrinks under it, and then
// copies it into the screen image past the ends of that image's lines (a
// window at column 256 of a terminal shrunk to 10 columns: from 247 cells
// before a line). So a window that no longer lies wholly on the screen is
// refused by the refreshes, and left out of the panels' update, until the
// script moves it back or the terminal grows again.
#pragma once

#include "module/curses.hpp"
#include "windows/screen_bounds.hpp"

namespace vitrel {

namespace routines {

int wrefresh(WINDOW *window);
int wnoutrefresh(WINDOW *window);
// wgetch refreshes the window first when it has changed: refused too.
int wgetch(WINDOW *window);
// The shown panels whose windows lie on the screen, in their order.
void update_panels();

} // namespace routines
} // namespace vitrel

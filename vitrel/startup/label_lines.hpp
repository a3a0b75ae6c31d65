// The soft-label lines and resizes. ncurses cannot resize a screen with soft
// labels to a terminal with no row left beside the label lines (one, or two
// with format 3's index line): its resize then fails half done, the standard
// screen made wider but no shorter, and a later resize copies lines past
// their ends. Such a resize is held, as if the terminal had not changed,
// until one that leaves a row for the screen.
#pragma once

#include "module/curses.hpp"

namespace vitrel {

// slk_init, noting the lines the labels will take when the terminal is set up.
int slk_init_noted(int format);
// The label lines that slk_init noted before the terminal was set up; 0 when
// there are none.
int pending_label_lines();
// Called once the terminal is set up: from now on, a resize to a terminal of
// no more rows than the label lines is held.
void hold_resizes_without_room();

namespace routines {
// wgetch, read again when a held resize cut the read short: the resize is no
// key and no end of input.
int read_key(WINDOW *window);
} // namespace routines

} // namespace vitrel

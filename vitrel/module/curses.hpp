// The curses headers as the module uses them: every routine as a real
// function (so a table row can take its address), plus the panel library.
#pragma once

#ifndef NCURSES_NOMACROS
#define NCURSES_NOMACROS
#endif
#include <ncursesw/curses.h>
#include <ncursesw/panel.h>

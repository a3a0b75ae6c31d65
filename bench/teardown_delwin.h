/* Deleting windows with delwin alone, newest first, as a C program does. */
#ifndef VITREL_BENCH_TEARDOWN_DELWIN_H
#define VITREL_BENCH_TEARDOWN_DELWIN_H

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void delete_newest_first(WINDOW **windows, size_t count);

#ifdef __cplusplus
}
#endif

#endif

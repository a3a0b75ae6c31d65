/* The floor for releasing a run's windows: what a C program pays to delete
 * the windows it made with ncurses's own delwin, newest first (delwin walks
 * the list of windows from the newest one). */
#include "bench/teardown_delwin.h"

void delete_newest_first(WINDOW **windows, size_t count) {
    while (count > 0) delwin(windows[--count]);
}

/*
 * Compares a window's position and size with LINES and COLS as they stand.
 */
#include "windows/screen_bounds.hpp"

namespace vitrel {

bool lies_on_screen(const WINDOW *window) {
    int top = getbegy(window), left = getbegx(window);
    return top >= 0 && left >= 0 && top + getmaxy(window) <= LINES &&
           left + getmaxx(window) <= COLS;
}

} // namespace vitrel

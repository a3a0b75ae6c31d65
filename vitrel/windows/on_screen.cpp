// The refreshes held to windows on the screen, and update_panels without the
// panels whose windows are off it.
#include "windows/on_screen.hpp"

#include "startup/label_lines.hpp"

#include <vector>

namespace vitrel {

namespace routines {

int wrefresh(WINDOW *window) { return lies_on_screen(window) ? ::wrefresh(window) : ERR; }
int wnoutrefresh(WINDOW *window) { return lies_on_screen(window) ? ::wnoutrefresh(window) : ERR; }
int wgetch(WINDOW *window) { return lies_on_screen(window) ? read_key(window) : ERR; }

// A panel off the screen is hidden for the update, then the stack is put back
// as it was: each panel raised to the top in turn, bottom first (top_panel
// shows a hidden panel). Hiding and raising touch the windows they overlap,
// which the update had just copied and left untouched: they are left so
// again, or the next refresh of the standard screen would draw it over the
// panels. Only a resize makes this path run.
void update_panels() {
    bool all_on_screen = true;
    for (PANEL *p = panel_above(nullptr); p != nullptr && all_on_screen; p = panel_above(p))
        all_on_screen = lies_on_screen(panel_window(p));
    if (all_on_screen) {
        ::update_panels();
        return;
    }
    std::vector<PANEL *> stack;
    for (PANEL *p = panel_above(nullptr); p != nullptr; p = panel_above(p)) stack.push_back(p);
    for (PANEL *p : stack)
        if (!lies_on_screen(panel_window(p))) hide_panel(p);
    ::update_panels();
    for (PANEL *p : stack) top_panel(p);
    untouchwin(stdscr);
    for (PANEL *p : stack)
        if (lies_on_screen(panel_window(p))) untouchwin(panel_window(p));
}

} // namespace routines
} // namespace vitrel

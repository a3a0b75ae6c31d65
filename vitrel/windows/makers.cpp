// Making windows, pads and panels: a handle is registered only for a window
// or panel that curses did make.
#include "windows/makers.hpp"

namespace vitrel {
namespace {

// ncurses makes windows of any size, even past the screen's edge, so a script
// could have it allocate gigabytes; here a window must fit on the screen.
// Zero rows or columns reach the bottom or right edge.
bool fits_screen(int rows, int columns, int top, int left) {
    if (rows < 0 || columns < 0 || top < 0 || left < 0) return false;
    if (top >= LINES || left >= COLS) return false;
    return int64_t{top} + rows <= LINES && int64_t{left} + columns <= COLS;
}

// A pad has no screen to fit, and ncurses allows 32767 x 32767 cells (tens of
// gigabytes); a pad whose cells would take more than 1 GiB is refused before
// curses allocates it, as if newpad had failed. 32767 lines of 1170 columns
// still fit.
constexpr int64_t kMaxPadBytes = int64_t{1} << 30;
constexpr int64_t kMaxPadCells = kMaxPadBytes / static_cast<int64_t>(sizeof(cchar_t));

void return_new_window(ulex_value *result, WINDOW *window) {
    if (refused(result, window)) return;
    ulex_set_resource(result, register_window_handle(share_window(window, true)));
}

} // namespace

void vitrel_newwin(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"llll", Guarded, int, int, int, int> in;
    if (!in.take(frame, result)) return;
    auto [r, c, y, x] = in.values();
    return_new_window(result, fits_screen(r, c, y, x) ? newwin(r, c, y, x) : nullptr);
}

void vitrel_newpad(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"ll", Guarded, int, int> in;
    if (!in.take(frame, result)) return;
    auto [r, c] = in.values();
    bool too_large = r > 0 && c > 0 && int64_t{r} * c > kMaxPadCells;
    return_new_window(result, too_large ? nullptr : newpad(r, c));
}

void vitrel_new_panel(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"r", Unguarded, WindowCell *> in;
    if (!in.take(frame, result)) return;
    auto [window] = in.values();
    PANEL *panel = new_panel(window->window());
    if (refused(result, panel)) return;
    ulex_set_resource(result, register_panel_handle(panel, window->share));
}

} // namespace vitrel

// Making subwindows and copies: a subwindow's handle owns it and holds its
// parent's record, so the parent is deleted only after its last subwindow,
// whatever order the script lets them go in (windows/handles.hpp).
#include "vitrel_ext/structure.hpp"

namespace vitrel::ext {
namespace {

// Inside the parent: ncurses checks some of this itself, but makes a window
// of any size past it.
bool inside(WINDOW *parent, int64_t rows, int64_t columns, int64_t y, int64_t x) {
    if (rows < 0 || columns < 0 || y < 0 || x < 0) return false;
    if (y >= getmaxy(parent) || x >= getmaxx(parent)) return false;
    return y + rows <= getmaxy(parent) && x + columns <= getmaxx(parent);
}

void return_subwindow(ulex_value *result, WINDOW *window, WindowShare *parent) {
    if (refused(result, window)) return;
    WindowShare *share = parent ? share_subwindow(window, parent) : share_window(window, true);
    ulex_set_resource(result, register_window_handle(share));
}

} // namespace

void derwin(ulex_value *result, WindowCell *parent, int rows, int columns, int y, int x) {
    WINDOW *p = parent->window();
    bool fits = inside(p, rows, columns, y, x);
    return_subwindow(result, fits ? ::derwin(p, rows, columns, y, x) : nullptr, parent->share);
}

void subwin(ulex_value *result, WindowCell *parent, int rows, int columns, int y, int x) {
    WINDOW *p = parent->window();
    bool fits =
        !is_pad(p) && inside(p, rows, columns, int64_t{y} - getbegy(p), int64_t{x} - getbegx(p));
    return_subwindow(result, fits ? ::subwin(p, rows, columns, y, x) : nullptr, parent->share);
}

void subpad(ulex_value *result, WindowCell *pad, int rows, int columns, int y, int x) {
    WINDOW *p = pad->window();
    bool fits = is_pad(p) && inside(p, rows, columns, y, x);
    return_subwindow(result, fits ? ::subpad(p, rows, columns, y, x) : nullptr, pad->share);
}

// A copy of a subwindow keeps its original's parent too: whether ncurses ties
// the copy to that parent is its own affair, and the parent outliving the
// copy is safe either way.
void dupwin(ulex_value *result, WindowCell *window) {
    return_subwindow(result, ::dupwin(window->window()), window->share->parent);
}

} // namespace vitrel::ext

// Window and panel handles: the cells behind the host resources of the kinds
// "vitrel_window" and "vitrel_panel", fetching them back from script values,
// and the shared window record that keeps a window alive while anything shows it.
#pragma once

#include "module/curses.hpp"
#include "module/globals.hpp"

#include <cstdint>

namespace vitrel {

// A window is held by its owning handle (if any), by every panel that shows it
// and by every borrowed handle on it; it is deleted with delwin only when the
// last holder lets go, and only if it was made by the module (deletes_window).
// So deleting the owning handle never leaves a panel or a borrowed handle on a
// deleted window, whatever order handles are destroyed in. A subwindow holds
// its parent's share the same way (curses keeps a subwindow's cells in its
// parent's memory), so a parent goes only after its last child.
struct WindowShare {
    WINDOW *window;
    uint32_t holders;
    bool deletes_window;
    WindowShare *parent; // held while this window lives; null for a window of its own
};

// Whether a handle owns its window lives in the share: the handle made with
// the window (vitrel_newwin, vitrel_newpad) is the one that created it with
// deletes_window set; STDSCR and borrowed handles share a window they do not own.
struct WindowCell {
    WindowShare *share; // never null while the handle is open
    WINDOW *window() const { return share->window; }
};

struct PanelCell {
    PANEL *panel;
    WindowShare *shown; // the window the panel shows, held by the panel
    ulex_value user;    // the script's value for the panel, null until set; released with it
};

// The host's fetch, which reports a handle of another kind or a destroyed one.
WindowCell *fetch_window_cell_reporting(ulex_value *handle);
PanelCell *fetch_panel_cell_reporting(ulex_value *handle);

// The cell behind an open handle of the kind, or null after the host's report.
// An open handle of the right kind is read here, without a call to the host:
// every drawing call on a window passes through this. A destroyed resource's
// kind is -1, never a kind id.
inline WindowCell *fetch_window_cell(ulex_value *handle) {
    const ulex_resource *res = handle->value.res;
    if (res != nullptr && res->kind == globals.window_kind)
        return static_cast<WindowCell *>(res->ptr);
    return fetch_window_cell_reporting(handle);
}
inline PanelCell *fetch_panel_cell(ulex_value *handle) {
    const ulex_resource *res = handle->value.res;
    if (res != nullptr && res->kind == globals.panel_kind)
        return static_cast<PanelCell *>(res->ptr);
    return fetch_panel_cell_reporting(handle);
}
inline WINDOW *fetch_window(ulex_value *handle) {
    WindowCell *cell = fetch_window_cell(handle);
    return cell ? cell->window() : nullptr;
}
inline PANEL *fetch_panel(ulex_value *handle) {
    PanelCell *cell = fetch_panel_cell(handle);
    return cell ? cell->panel : nullptr;
}

// The window record of a new window; deletes_window is false for windows the
// curses library owns (the standard screen).
WindowShare *share_window(WINDOW *window, bool deletes_window);
// The record of a new subwindow (derwin, subwin, subpad), which holds its
// parent's record until the subwindow is deleted.
WindowShare *share_subwindow(WINDOW *window, WindowShare *parent);
void hold(WindowShare *share);
void release(WindowShare *share);

// A new window handle on the share, taking over one hold on it.
ulex_resource *register_window_handle(WindowShare *share);
// The one handle of a new panel on the share's window: the panel takes a hold
// of its own, and its user pointer names the handle for the stack walkers.
ulex_resource *register_panel_handle(PANEL *panel, WindowShare *shown);

void destroy_window_handle(ulex_resource *res);
void destroy_panel_handle(ulex_resource *res);

} // namespace vitrel

// Window and panel handles: cells, fetches and the two destructors.
#include "windows/handles.hpp"

namespace vitrel {

WindowCell *fetch_window_cell_reporting(ulex_value *handle) {
    return static_cast<WindowCell *>(
        moru_fetch_resource(handle->value.res, kWindowKind, globals.window_kind));
}

PanelCell *fetch_panel_cell_reporting(ulex_value *handle) {
    return static_cast<PanelCell *>(
        moru_fetch_resource(handle->value.res, kPanelKind, globals.panel_kind));
}

// The one holder counted here is the caller's; register_window_handle takes it over without adding
// another.
WindowShare *share_window(WINDOW *window, bool deletes_window) {
    auto *share = static_cast<WindowShare *>(moru_request_alloc(sizeof(WindowShare)));
    *share = {window, 1, deletes_window, nullptr};
    return share;
}

WindowShare *share_subwindow(WINDOW *window, WindowShare *parent) {
    WindowShare *share = share_window(window, true);
    hold(parent);
    share->parent = parent;
    return share;
}

void hold(WindowShare *share) { ++share->holders; }

// A loop rather than a recursion: a chain of subwindows may be long.
void release(WindowShare *share) {
    // The hold on a parent is given up only after delwin of its child. If the parent's handle is
    // already closed, the child's last release takes the child from 1 holder to 0 and deletes it,
    // then does the same to the parent; a parent still held elsewhere ends the loop.
    while (share != nullptr && --share->holders == 0) {
        if (share->deletes_window) delwin(share->window);
        WindowShare *parent = share->parent;
        moru_request_free(share);
        share = parent;
    }
}

ulex_resource *register_window_handle(WindowShare *share) {
    auto *cell = static_cast<WindowCell *>(moru_request_alloc(sizeof(WindowCell)));
    *cell = {share};
    return moru_register_resource(cell, globals.window_kind);
}

ulex_resource *register_panel_handle(PANEL *panel, WindowShare *shown) {
    auto *cell = static_cast<PanelCell *>(moru_request_alloc(sizeof(PanelCell)));
    *cell = {panel, shown, {}};
    ulex_set_null(&cell->user);
    // Added to the window handle's own hold: a new window first shown by a panel goes from 1
    // holder to 2.
    hold(shown);
    ulex_resource *handle = moru_register_resource(cell, globals.panel_kind);
    // No reference is added for this pointer; walk adds one each time it hands the handle out.
    set_panel_userptr(panel, handle);
    return handle;
}

void destroy_window_handle(ulex_resource *res) {
    auto *cell = static_cast<WindowCell *>(res->ptr);
    release(cell->share);
    moru_request_free(cell);
}

// del_panel redraws what the panel covered from its window, so the window is
// let go only afterwards.
void destroy_panel_handle(ulex_resource *res) {
    auto *cell = static_cast<PanelCell *>(res->ptr);
    del_panel(cell->panel);
    release(cell->shown);
    // Copied out, because the cell is freed before the value is released.
    ulex_value user = cell->user;
    moru_request_free(cell);
    moru_value_release(&user);
}

} // namespace vitrel

// The panel functions written out by hand: the walkers hand back a panel's
// one handle, a panel's window is lent as a borrowed handle, and a replaced
// window's hold moves with the panel.
#include "windows/panels.hpp"

#include "module/host_values.hpp"

namespace vitrel {
namespace {

// From null the walk starts below the bottom (panel_above) or above the top
// (panel_below) of the stack; hidden panels are not in it.
void walk(ulex_call_frame *frame, ulex_value *result, PANEL *(*step)(const PANEL *)) {
    Parsed<"r!", Unguarded, PANEL *> in;
    if (!in.take(frame, result)) return;
    auto [from] = in.values();
    PANEL *found = step(from);
    if (refused(result, found)) return;
    // Every panel is made with its handle in its user pointer, and the panel
    // leaves the stack when that handle is destroyed.
    auto *handle = static_cast<ulex_resource *>(const_cast<void *>(panel_userptr(found)));
    moru_resource_addref(handle);
    ulex_set_resource(result, handle);
}

} // namespace

void vitrel_panel_below(ulex_call_frame *frame, ulex_value *result) {
    walk(frame, result, panel_below);
}

void vitrel_panel_above(ulex_call_frame *frame, ulex_value *result) {
    walk(frame, result, panel_above);
}

// A new borrowed handle each time: it keeps the window alive while it is open
// and never deletes it itself.
void vitrel_panel_window(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"r", Unguarded, PanelCell *> in;
    if (!in.take(frame, result)) return;
    auto [panel] = in.values();
    // The panel's window is the one its share holds, so the share is what the
    // new handle holds too.
    if (refused(result, panel_window(panel->panel))) return;
    hold(panel->shown);
    ulex_set_resource(result, register_window_handle(panel->shown));
}

void vitrel_replace_panel(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"rr", Unguarded, PanelCell *, WindowCell *> in;
    if (!in.take(frame, result)) return;
    auto [panel, window] = in.values();
    int replaced = replace_panel(panel->panel, window->window());
    if (replaced == OK) {
        // Hold the new window first: it may be the one already shown.
        WindowShare *old = panel->shown;
        hold(window->share);
        panel->shown = window->share;
        release(old);
    }
    ulex_set_long(result, replaced);
}

} // namespace vitrel

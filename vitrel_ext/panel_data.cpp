// A panel's script value, and the ends of the stack.
#include "vitrel_ext/panel_data.hpp"

namespace vitrel::ext {
namespace {

// The handle vitrel_new_panel made for the panel, with one more reference,
// as vitrel's walkers hand it out; false for no panel.
void hand_out(ulex_value *result, PANEL *panel) {
    if (refused(result, panel)) return;
    auto *handle = static_cast<ulex_resource *>(const_cast<void *>(::panel_userptr(panel)));
    moru_resource_addref(handle);
    ulex_set_resource(result, handle);
}

} // namespace

// The old value goes after the new one is held: they may be the same.
void set_panel_userptr(ulex_value *result, PanelCell *panel, ulex_value *value) {
    ulex_value old = panel->user;
    moru_value_copy(&panel->user, value);
    moru_value_release(&old);
    ulex_set_long(result, OK);
}

void panel_userptr(ulex_value *result, PanelCell *panel) { moru_value_copy(result, &panel->user); }

// The stack's top is what panel_below finds from nothing, its bottom what
// panel_above finds.
void ceiling_panel(ulex_value *result) { hand_out(result, panel_below(nullptr)); }
void ground_panel(ulex_value *result) { hand_out(result, panel_above(nullptr)); }

} // namespace vitrel::ext

// Panels: whether one is hidden, a script value kept with each, and the top
// and bottom of the stack as the panels' own handles.
#pragma once

#include "vitrel_ext/by_hand.hpp"

namespace vitrel::ext {

// The value is held until the panel's handle is destroyed, or another
// value is set. (The panel's curses user pointer names its handle, for the
// stack walkers, so the value is kept in the handle's cell instead.)
void set_panel_userptr(ulex_value *result, PanelCell *panel, ulex_value *value);
inline int panel_hidden(PANEL *panel) { return ::panel_hidden(panel); }
void panel_userptr(ulex_value *result, PanelCell *panel);
void ceiling_panel(ulex_value *result);
void ground_panel(ulex_value *result);

inline constexpr ulex_function_entry kPanelDataRows[] = {
    row("vitrel_panel_hidden", bind<"r", &ext::panel_hidden, Unguarded, Int>),
    row("vitrel_set_panel_userptr", by_hand<"rz", Unguarded, &ext::set_panel_userptr>),
    row("vitrel_panel_userptr", by_hand<"r", Unguarded, &ext::panel_userptr>),
    row("vitrel_ceiling_panel", by_hand<"", Guarded, &ext::ceiling_panel>),
    row("vitrel_ground_panel", by_hand<"", Guarded, &ext::ground_panel>),
};

} // namespace vitrel::ext

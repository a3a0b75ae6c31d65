// The panel functions: ordering, showing, hiding, moving and walking the panel
// stack, a panel's window, and drawing the stack.
#pragma once

#include "startup/call_frame.hpp"
#include "windows/on_screen.hpp"

namespace vitrel {

void vitrel_panel_window(ulex_call_frame *frame, ulex_value *result);
void vitrel_panel_below(ulex_call_frame *frame, ulex_value *result);
void vitrel_panel_above(ulex_call_frame *frame, ulex_value *result);
// Not a plain bind of replace_panel, because the panel's hold must follow the window: otherwise
// the new window could be deleted while the panel still shows it.
void vitrel_replace_panel(ulex_call_frame *frame, ulex_value *result);

// The routines:: prefix on update_panels matters: the bare name would bind the panel library's own
// function, which also copies windows lying off the screen. The rows bound directly leave a
// panel's share as it is.
inline constexpr ulex_function_entry kPanelRows[] = {
    row("vitrel_update_panels", bind<"", &routines::update_panels, Guarded, Null>),
    row("vitrel_panel_window", vitrel_panel_window),
    row("vitrel_panel_below", vitrel_panel_below),
    row("vitrel_panel_above", vitrel_panel_above),
    row("vitrel_replace_panel", vitrel_replace_panel),
    row("vitrel_move_panel", bind<"rcc", &move_panel, Unguarded, Int>),
    row("vitrel_bottom_panel", bind<"r", &bottom_panel, Unguarded, Int>),
    row("vitrel_top_panel", bind<"r", &top_panel, Unguarded, Int>),
    row("vitrel_show_panel", bind<"r", &show_panel, Unguarded, Int>),
    row("vitrel_hide_panel", bind<"r", &hide_panel, Unguarded, Int>),
};

} // namespace vitrel

// Making and deleting windows, pads and panels.
#pragma once

#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_newwin(ulex_call_frame *frame, ulex_value *result);
void vitrel_newpad(ulex_call_frame *frame, ulex_value *result);
void vitrel_delwin(ulex_call_frame *frame, ulex_value *result);
void vitrel_new_panel(ulex_call_frame *frame, ulex_value *result);
void vitrel_del_panel(ulex_call_frame *frame, ulex_value *result);

inline constexpr ulex_function_entry kMakerRows[] = {
    row("vitrel_delwin", vitrel_delwin),       row("vitrel_newwin", vitrel_newwin),
    row("vitrel_newpad", vitrel_newpad),       row("vitrel_del_panel", vitrel_del_panel),
    row("vitrel_new_panel", vitrel_new_panel),
};

} // namespace vitrel

// Making and deleting windows, pads and panels.
#pragma once

#include "module/host_values.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_newwin(ulex_call_frame *frame, ulex_value *result);
void vitrel_newpad(ulex_call_frame *frame, ulex_value *result);
void vitrel_new_panel(ulex_call_frame *frame, ulex_value *result);

// vitrel_delwin and vitrel_del_panel: the handle goes at once if it is an open
// one of the kind Fetch reads; any other resource, another kind's or another
// module's, gets the host's report and stays as it is. A window goes when no
// panel or borrowed handle shows it any more (windows/handles.hpp).
template <auto Fetch>
void delete_handle(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"r", Unguarded, ulex_value *> in;
    if (!in.take(frame, result)) return;
    auto [handle] = in.values();
    if (refused(result, Fetch(handle))) return;
    moru_list_delete(handle->value.res);
    ulex_set_true(result);
}

inline constexpr ulex_function_entry kMakerRows[] = {
    row("vitrel_delwin", delete_handle<fetch_window_cell>),
    row("vitrel_newwin", vitrel_newwin),
    row("vitrel_newpad", vitrel_newpad),
    row("vitrel_del_panel", delete_handle<fetch_panel_cell>),
    row("vitrel_new_panel", vitrel_new_panel),
};

} // namespace vitrel

// The mouse functions: choosing the events reported, the click interval,
// reading and pushing back events, and moving points between the screen and a
// window.
#pragma once

#include "module/arg_info.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_mousemask(ulex_call_frame *frame, ulex_value *result);
void vitrel_getmouse(ulex_call_frame *frame, ulex_value *result);
void vitrel_ungetmouse(ulex_call_frame *frame, ulex_value *result);
void vitrel_mouse_trafo(ulex_call_frame *frame, ulex_value *result);
void vitrel_wmouse_trafo(ulex_call_frame *frame, ulex_value *result);

inline constexpr ulex_function_entry kMouseRows[] = {
    row("vitrel_mouseinterval", bind<"l", &mouseinterval, Guarded, Int>),
    row("vitrel_mousemask", vitrel_mousemask, kMousemaskArgs),
    row("vitrel_getmouse", vitrel_getmouse, kGetmouseArgs),
    row("vitrel_ungetmouse", vitrel_ungetmouse),
    row("vitrel_mouse_trafo", vitrel_mouse_trafo, kMouseTrafoArgs),
    row("vitrel_wmouse_trafo", vitrel_wmouse_trafo, kWmouseTrafoArgs),
};

} // namespace vitrel

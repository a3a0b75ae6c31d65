// The mouse functions: choosing the events reported, the click interval,
// reading and pushing back events, and moving points between the screen and a
// window.
#pragma once

#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_mousemask(ulex_call_frame *frame, ulex_value *result);
void vitrel_getmouse(ulex_call_frame *frame, ulex_value *result);
void vitrel_ungetmouse(ulex_call_frame *frame, ulex_value *result);
void vitrel_mouse_trafo(ulex_call_frame *frame, ulex_value *result);
void vitrel_wmouse_trafo(ulex_call_frame *frame, ulex_value *result);
// The type-specs the handlers parse with, which their rows check.
inline constexpr Spec kMousemaskSpec = "lz/";
inline constexpr Spec kGetmouseSpec = "z";
inline constexpr Spec kMouseTrafoSpec = "z/z/b";
inline constexpr Spec kWmouseTrafoSpec = "rz/z/b/";

inline constexpr ulex_function_entry kMouseRows[] = {
    row("vitrel_mouseinterval", bind<"l", &mouseinterval, Guarded, Int>),
    row<kMousemaskSpec, 0, 1>("vitrel_mousemask", vitrel_mousemask),
    row<kGetmouseSpec, 1>("vitrel_getmouse", vitrel_getmouse),
    row("vitrel_ungetmouse", vitrel_ungetmouse),
    row<kMouseTrafoSpec, 1, 1>("vitrel_mouse_trafo", vitrel_mouse_trafo),
    row<kWmouseTrafoSpec, 0, 1, 1>("vitrel_wmouse_trafo", vitrel_wmouse_trafo),
};

} // namespace vitrel

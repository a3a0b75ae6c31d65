// The mouse functions: choosing the events reported, the click interval,
// reading and pushing back events, and moving points between the screen and a
// window.
#pragma once

#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_getmouse(ulex_call_frame *frame, ulex_value *result);
void vitrel_ungetmouse(ulex_call_frame *frame, ulex_value *result);
void vitrel_mouse_trafo(ulex_call_frame *frame, ulex_value *result);
void vitrel_wmouse_trafo(ulex_call_frame *frame, ulex_value *result);
// The type-specs the rows check, and their handlers parse with.
inline constexpr Spec kMousemaskSpec = "lz/";
inline constexpr Spec kGetmouseSpec = "z";
inline constexpr Spec kMouseTrafoSpec = "z/z/b";
inline constexpr Spec kWmouseTrafoSpec = "rz/z/b/";

inline constexpr ulex_function_entry kMouseRows[] = {
    row("vitrel_mouseinterval", bind<"l", &mouseinterval, Guarded, Int>),
    // mmask_t is 32 unsigned bits: both masks reach the script zero-extended.
    row<kMousemaskSpec, 0, 1>("vitrel_mousemask", bind<kMousemaskSpec, &mousemask, Guarded, UInt>),
    row<kGetmouseSpec, 1>("vitrel_getmouse", vitrel_getmouse),
    row("vitrel_ungetmouse", vitrel_ungetmouse),
    row<kMouseTrafoSpec, 1, 1>("vitrel_mouse_trafo", vitrel_mouse_trafo),
    row<kWmouseTrafoSpec, 0, 1, 1>("vitrel_wmouse_trafo", vitrel_wmouse_trafo),
};

} // namespace vitrel

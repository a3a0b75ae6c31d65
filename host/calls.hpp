// Calling a module function: the name and frame of the call in progress are
// what diagnostics and parameter parsing read on this thread. Inline, so the
// script machine's calls reach the handler without a further call.
#pragma once

#include "diagnostics.hpp"
#include "loader.hpp"
#include "threads.hpp"

#include <ulex/ulex.h>

namespace ulex {

// args[i] for a by-reference position holds a value of ULEX_TAG_REFERENCE whose
// value.ref is the caller's variable slot; result starts null.
inline void call_function(const Function &fn, ulex_value *args, uint32_t argc, ulex_value &result) {
    ThreadState &t = this_thread();
    ulex_call_frame frame{argc, 0, args};
    const char *outer_function = t.function;
    ulex_call_frame *outer_frame = t.frame;
    t.function = fn.name.c_str();
    t.frame = &frame;
    fn.handler(&frame, &result);
    t.function = outer_function;
    t.frame = outer_frame;
    if (outer_frame == nullptr && !t.scratch.empty()) t.scratch.clear();
    // The call may have given the terminal back (vitrel_end, say).
    check_held_diagnostics();
}

} // namespace ulex

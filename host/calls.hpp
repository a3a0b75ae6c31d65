// Calling a module function: the name and frame of the call in progress are
// what diagnostics and parameter parsing read on this thread. Inline, so the
// script machine's calls reach the handler without a further call.
#pragma once

#include "diagnostics.hpp"
#include "loader.hpp"
#include "threads.hpp"

#include <ulex/ulex.h>

#include <cassert>

namespace ulex {

// args[i] for a by-reference position holds a value of ULEX_TAG_REFERENCE whose
// value.ref is the caller's variable slot; result starts null.
//
// call_outermost is for a caller on a thread where no module call is in
// progress (the script machine: no module function runs script code), so
// nothing is kept across the handler to be put back: the call in progress
// just ends. Each value kept across it would be a store, and a loop that
// draws with curses waits on its stores.
inline void call_outermost(const Function &fn, ulex_value *args, uint32_t argc,
                           ulex_value &result) {
    ThreadState &t = this_thread();
    assert(t.frame == nullptr);
    ulex_call_frame frame{argc, 0, args};
    t.function = fn.name;
    t.frame = &frame;
    fn.handler(&frame, &result);
    ThreadState &after = *detail::t_state; // read again rather than kept
    after.function = nullptr;
    after.frame = nullptr;
    if (!after.scratch.empty()) after.scratch.clear();
    // The call may have given the terminal back (vitrel_end, say).
    check_held_diagnostics();
}

// Any call, also one made inside another's handler, which is put back after it.
inline void call_function(const Function &fn, ulex_value *args, uint32_t argc, ulex_value &result) {
    ThreadState &t = this_thread();
    if (t.frame == nullptr) return call_outermost(fn, args, argc, result);
    ulex_call_frame frame{argc, 0, args};
    const char *outer_function = t.function;
    ulex_call_frame *outer_frame = t.frame;
    t.function = fn.name;
    t.frame = &frame;
    fn.handler(&frame, &result);
    t.function = outer_function;
    t.frame = outer_frame;
    check_held_diagnostics();
}

} // namespace ulex

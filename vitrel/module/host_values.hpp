// Reading and writing script values the way the host does, for the call
// frame's arguments and the handlers written out by hand, and their refusal.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>

namespace vitrel {

// The host's integer conversion of a value, made on a copy so the script's
// own value stays as it is.
inline int64_t integer_of(const ulex_value *value) {
    ulex_value copy;
    moru_value_copy(&copy, value);
    moru_convert_to_integer(&copy);
    int64_t n = copy.value.lval;
    moru_value_release(&copy);
    return n;
}

// Writes an integer into a script variable passed by reference, dropping what
// it held before (a string, an array...) by the host's rules.
inline void store_integer(ulex_value *variable, int64_t n) {
    moru_value_release(variable);
    ulex_set_long(variable, n);
}

// A handler's refusal when what it needs is missing (a handle the host
// refused, a window or panel curses did not make): false as the result.
// Returns whether it refused: `if (refused(result, window)) return;`.
inline bool refused(ulex_value *result, const void *needed) {
    if (needed != nullptr) return false;
    ulex_set_false(result);
    return true;
}

} // namespace vitrel

// Reading script values the way the host reads them, for handlers written
// out by hand.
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

} // namespace vitrel

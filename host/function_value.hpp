// Function values: what a script holds when it names a function without
// calling it or writes `fn (...) { ... }`. The engine keeps the count, the
// captured values and the text dump() shows; what a call runs is the
// script machine's record, opaque here. Equal means the same function value.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>
#include <string_view>

struct ulex_function {
    uint32_t refcount;
    uint32_t count;         // captured values, in captured()
    const void *callee;     // the script machine's record of what a call runs
    std::string_view label; // NAME, or "anonymous, FILE:LINE"; outlives every value of it

    ulex_value *captured() { return reinterpret_cast<ulex_value *>(this + 1); }
};

namespace ulex {

// A new function value holding `count` captured values, each null: the
// caller fills them. Its count is 1.
ulex_function *function_new(const void *callee, std::string_view label, uint32_t count);
void function_release(ulex_function *f);

inline void value_set_function(ulex_value &v, ulex_function *f) {
    v.value.fn = f;
    v.type_info = ULEX_TAG_FUNCTION;
}

} // namespace ulex

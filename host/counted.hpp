// Counted payloads: the strings, arrays, resources and functions that values share,
// each holding the count of the values that hold it. Every payload starts
// with its count (ulex.h's structs and array.hpp keep to that), so one switch
// on the tag reaches any of them, and neither value.hpp nor array.hpp needs
// the other to copy a value.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>

namespace ulex {

// Calls `f` with the count of the payload `v` holds, if it holds one. Its
// tag tells the kind; each payload's count is its first member. Inline, with
// `f` written into each case, as every copy and release runs it.
template <class F>
[[gnu::always_inline]] inline void with_count(const ulex_value &v, F f) {
    switch (v.type_info) {
    case ULEX_TAG_STRING:
        f(v.value.str->refcount);
        break;
    case ULEX_TAG_ARRAY:
        f(*reinterpret_cast<uint32_t *>(v.value.arr));
        break;
    case ULEX_TAG_RESOURCE:
        f(v.value.res->refcount);
        break;
    case ULEX_TAG_FUNCTION:
        f(*reinterpret_cast<uint32_t *>(v.value.fn));
        break;
    default:
        break;
    }
}

// One more holder of `v`'s payload, if it has one.
[[gnu::always_inline]] inline void retain(const ulex_value &v) {
    with_count(v, [](uint32_t &count) { ++count; });
}

} // namespace ulex

// Values beyond the module API: a ulex_value is a plain struct, and these keep
// its counted payloads right. Copy shares strings and arrays (copy on write);
// separate makes a private copy before a write.
#pragma once

#include "array.hpp"

#include <ulex/ulex.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ulex {

// dst overwritten. Inline: the script machine copies values on every step.
inline void value_copy(ulex_value &dst, const ulex_value &src) {
    ulex_value v = src;
    switch (v.type_info) {
    case ULEX_TAG_STRING:
        ++v.value.str->refcount;
        break;
    case ULEX_TAG_ARRAY:
        ++v.value.arr->refcount;
        break;
    case ULEX_TAG_RESOURCE:
        ++v.value.res->refcount;
        break;
    default:
        break;
    }
    dst = v;
}
void value_release(ulex_value &v);  // v becomes null
void value_separate(ulex_value &v); // unshare a string or array held by v
void value_set_string(ulex_value &v, std::string_view bytes);
void value_set_double(ulex_value &v, double d);
std::string_view value_string(const ulex_value &v);         // bytes of a string value
bool value_equal(const ulex_value &a, const ulex_value &b); // strict: same kind and value
bool value_truthy(const ulex_value &v);
std::string value_text(const ulex_value &v); // print()'s and str()'s text
std::string value_dump(const ulex_value &v); // dump()'s text, without the newline

inline constexpr uint32_t kStringPersistent = 1; // ulex_string::flags

ulex_string *string_new(std::string_view bytes, bool persistent);
void string_release(ulex_string *s);
// v, a string that no other value shares, grows by `tail` where it is.
void string_append(ulex_value &v, std::string_view tail);

// The value a by-reference argument stands for; any other value is itself.
inline ulex_value *deref(ulex_value *v) {
    return v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
}
inline const ulex_value *deref(const ulex_value *v) {
    return v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
}

std::string double_text(double d); // shortest round-trip form, "3.0" for integral values

} // namespace ulex

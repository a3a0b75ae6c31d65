// Engine-private helpers for counted payloads: strings, arrays and resources
// share one refcount discipline, which value.cpp drives through these.
#pragma once

#include <ulex/ulex.h>

#include <string>
#include <string_view>

namespace ulex {

inline constexpr uint32_t kStringPersistent = 1; // ulex_string::flags

ulex_string *string_new(std::string_view bytes, bool persistent);
void string_release(ulex_string *s);

// The value a by-reference argument stands for; any other value is itself.
inline ulex_value *deref(ulex_value *v) {
    return v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
}
inline const ulex_value *deref(const ulex_value *v) {
    return v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
}

// Drops one reference; the last one destroys a live resource and frees the struct.
void resource_release(ulex_resource *res);
// The kind's name, or "destroyed" for a resource whose kind is -1.
const char *resource_kind_name(const ulex_resource *res);

std::string double_text(double d); // shortest round-trip form, "3.0" for integral values

} // namespace ulex

// Values beyond the module API: a ulex_value is a plain struct, and these keep
// its counted payloads right. Copy shares strings and arrays (copy on write);
// separate makes a private copy before a write.
#pragma once

#include "counted.hpp"

#include <ulex/ulex.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ulex {

// dst overwritten. Inline: the script machine copies values on every step.
inline void value_copy(ulex_value &dst, const ulex_value &src) {
    ulex_value v = src;
    retain(v);
    dst = v;
}
void value_release(ulex_value &v);  // v becomes null
void value_separate(ulex_value &v); // unshare a string or array held by v
void value_set_string(ulex_value &v, std::string_view bytes);
// v becomes a new string of len bytes, not yet written: the caller fills them
// through the pointer given, before anything else reads v.
char *value_set_string_space(ulex_value &v, size_t len);
void value_set_double(ulex_value &v, double d);
std::string_view value_string(const ulex_value &v);         // bytes of a string value
bool value_equal(const ulex_value &a, const ulex_value &b); // strict: same kind and value
bool value_truthy(const ulex_value &v);
std::string value_text(const ulex_value &v); // print()'s and str()'s text
std::string value_dump(const ulex_value &v); // dump()'s text, without the newline

inline constexpr uint32_t kStringPersistent = 1; // ulex_string::flags
// Bits 8-15 of the flags: log2 of the size of a block that string_append
// sized, whose spare bytes the string may grow into; 0 for an exact block.
inline constexpr unsigned kStringBlockShift = 8;

ulex_string *string_new(std::string_view bytes, bool persistent);
void string_release(ulex_string *s);
// v becomes a new string of a's bytes then b's, made in one allocation. A
// short one gets room to grow: the left operand of `a .. b .. c` is such a string.
void value_set_joined(ulex_value &v, std::string_view a, std::string_view b);
// Appends to the string v holds, which no one else may hold: in place while
// its block has room, else into a block twice as large, so n appends take
// time linear in the length. `more` may lie in v's own bytes.
void string_append(ulex_value &v, std::string_view more);

// A value's text (as value_text gives it) without a std::string for the usual
// kinds: a string's own bytes, a number or a literal written into `bytes`,
// anything else into `spill`. The view lasts as long as the value and the buffer.
struct TextBuffer {
    char bytes[32];
    std::string spill;
};
std::string_view value_text_written(const ulex_value &v, TextBuffer &buffer); // v no string
inline std::string_view value_text_view(const ulex_value &v, TextBuffer &buffer) {
    if (v.type_info == ULEX_TAG_STRING) return {v.value.str->val, v.value.str->len};
    return value_text_written(v, buffer);
}
// out (overwritten) becomes v's text: a string is shared, other kinds take one allocation.
void value_set_text(ulex_value &out, const ulex_value &v);

// The value a by-reference argument stands for; any other value is itself.
inline ulex_value *deref(ulex_value *v) {
    return v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
}
inline const ulex_value *deref(const ulex_value *v) {
    return v->type_info == ULEX_TAG_REFERENCE ? v->value.ref : v;
}

std::string double_text(double d); // shortest round-trip form, "3.0" for integral values

} // namespace ulex

// The integer conversion: what int() gives and what moru_convert_to_integer
// stores in place. Never fails: every value has an integer.
#include "convert.hpp"

#include "array.hpp"
#include "value.hpp"

#include <cctype>
#include <cmath>
#include <limits>

namespace ulex {
namespace {

// The leading decimal integer after white space, saturated at the 64-bit limits.
int64_t leading_integer(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t limit = negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1;
    uint64_t n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        unsigned digit = s[i] - '0';
        if (n > (limit - digit) / 10) {
            n = limit;
            break;
        }
        n = n * 10 + digit;
    }
    return negative ? static_cast<int64_t>(0 - n) : static_cast<int64_t>(n);
}

} // namespace

int64_t value_to_integer(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_TRUE:
        return 1;
    case ULEX_TAG_LONG:
        return p->value.lval;
    case ULEX_TAG_DOUBLE: {
        double d = p->value.dval;
        // 2^63 is exactly representable; anything at or past it does not fit.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return 0;
        return static_cast<int64_t>(d);
    }
    case ULEX_TAG_STRING:
        return leading_integer(value_string(*p));
    case ULEX_TAG_ARRAY:
        return array_count(p->value.arr) != 0 ? 1 : 0;
    case ULEX_TAG_RESOURCE:
        return p->value.res->id;
    default:
        return 0;
    }
}

} // namespace ulex

extern "C" void moru_convert_to_integer(ulex_value *v) {
    ulex_value *target = ulex::deref(v);
    int64_t n = ulex::value_to_integer(*target);
    ulex::value_release(*target);
    ulex_set_long(target, n);
}

// Reading a built-in's arguments: each accessor gives an argument in place, or
// throws the misfit warning that names its position, what was expected and
// the kind given, in the words of misfits.hpp.
#pragma once

#include "builtins.hpp"
#include "operators.hpp"

#include "value.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulex::script {

// A built-in refuses to make a longer string, as the machine refuses a longer
// concatenation: the same bound.
inline constexpr size_t max_result_length = max_string_length;

[[noreturn]] void misfit(std::string message); // the warning, and null
// "expects argument I+1 to be EXPECTED, KIND given"
[[noreturn]] void wrong_kind(Args args, size_t i, std::string_view expected);
// "expects a result of at most N bytes, M given" when `length` is too long.
void check_result_length(size_t length);

inline std::string_view string_arg(Args args, size_t i) {
    if (args[i].type_info != ULEX_TAG_STRING) wrong_kind(args, i, "a string");
    return value_string(args[i]);
}

inline int64_t int_arg(Args args, size_t i) {
    if (args[i].type_info != ULEX_TAG_LONG) wrong_kind(args, i, "an integer");
    return args[i].value.lval;
}

inline const ulex_array *array_arg(Args args, size_t i) {
    if (args[i].type_info != ULEX_TAG_ARRAY) wrong_kind(args, i, "an array");
    return args[i].value.arr;
}

// A new array with room for `count` elements, so that filling it makes its
// index once.
inline Value array_for(size_t count) {
    ulex_value raw;
    raw.value.arr = array_new(static_cast<uint32_t>(std::min<size_t>(count, UINT32_MAX / 4)));
    raw.type_info = ULEX_TAG_ARRAY;
    return Value::adopt(raw);
}

// Sets array[key] to v, for the results given as records (stat(), run()).
inline void set_field(Value &array, std::string_view key, Value v) {
    ulex_value *slot = array_lookup_or_insert(array.raw(), ArrayKey{false, 0, key});
    value_release(*slot);
    *slot = v.release();
}

// The caller's array that a by-reference argument names, private to it now.
ulex_value &array_in_place(Args args, size_t i);

// A string argument that C calls see whole: one holding a NUL byte is a misfit.
std::string c_string_arg(Args args, size_t i, std::string_view what);

// The part [start, end) of `size` bytes or elements that argument i, a start,
// and the optional length after it pick out: a negative start counts from the
// end, a negative length leaves that many off the end. Defined with the text
// built-ins, for substr; slice counts the same way.
struct Range {
    size_t start;
    size_t end;
};
Range range_arg(Args args, size_t i, size_t size);

// The integers that range(n) or range(start, stop[, step]) stands for: `count`
// of them from `start`, `step` apart, up to but not including stop (down to
// it when the step is negative). An argument that is no integer, or a step
// of 0, is a misfit. Defined with the number built-ins, for range and for a
// counted loop, which reads its arguments by the same rules.
struct CountedRange {
    int64_t start;
    int64_t step;
    uint64_t count;
};
CountedRange counted_range(Args args);

// The order of two numbers, exact between integers and doubles alike, with
// NaN after every other number: a total order, as sorting needs. Defined
// with the number built-ins; sort uses it too.
int compare_numbers(const ulex_value &a, const ulex_value &b);

} // namespace ulex::script

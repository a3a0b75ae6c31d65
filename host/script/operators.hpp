// The script operators on values: the integer fast paths the machine inlines,
// and the general rules for every kind (arithmetic, comparison, bitwise,
// concatenation, unary operators, indexing), which raise the script's errors.
#pragma once

#include "ast.hpp"
#include "code.hpp"
#include "script_value.hpp"

#include "array.hpp"
#include "value.hpp"

#include <cstddef>
#include <cstdint>

namespace ulex::script {

// A doubling loop would otherwise run the machine out of memory before any
// allocation fails.
constexpr size_t max_string_length = size_t{256} << 20;

// Wrapping 64-bit arithmetic, done unsigned so overflow is defined.
inline int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
inline int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
inline int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

inline bool is_int(const ulex_value &v) { return v.type_info == ULEX_TAG_LONG; }
inline bool is_number(const ulex_value &v) {
    return v.type_info == ULEX_TAG_LONG || v.type_info == ULEX_TAG_DOUBLE;
}
inline double to_double(const ulex_value &v) {
    return is_int(v) ? static_cast<double>(v.value.lval) : v.value.dval;
}

// Integer operands: the result into `out`, or false when the general path
// decides (division by zero, a shift out of range, an operator on other kinds).
[[gnu::always_inline]] inline bool int_binary(BinaryOp op, int64_t a, int64_t b, ulex_value &out) {
    switch (op) {
    case BinaryOp::Add:
        ulex_set_long(&out, wrap_add(a, b));
        return true;
    case BinaryOp::Subtract:
        ulex_set_long(&out, wrap_sub(a, b));
        return true;
    case BinaryOp::Multiply:
        ulex_set_long(&out, wrap_mul(a, b));
        return true;
    case BinaryOp::Remainder:
        if (b == 0) return false;
        ulex_set_long(&out, b == -1 ? 0 : a % b);
        return true;
    case BinaryOp::Equal:
        ulex_set_bool(&out, a == b);
        return true;
    case BinaryOp::NotEqual:
        ulex_set_bool(&out, a != b);
        return true;
    case BinaryOp::Less:
        ulex_set_bool(&out, a < b);
        return true;
    case BinaryOp::LessEqual:
        ulex_set_bool(&out, a <= b);
        return true;
    case BinaryOp::Greater:
        ulex_set_bool(&out, a > b);
        return true;
    case BinaryOp::GreaterEqual:
        ulex_set_bool(&out, a >= b);
        return true;
    case BinaryOp::BitAnd:
        ulex_set_long(&out, a & b);
        return true;
    case BinaryOp::BitOr:
        ulex_set_long(&out, a | b);
        return true;
    case BinaryOp::BitXor:
        ulex_set_long(&out, a ^ b);
        return true;
    default:
        return false;
    }
}

// Both operands integers: the result into `out`, else false for the general path.
template <BinaryOp op>
inline bool fast(const ulex_value &l, const ulex_value &r, ulex_value &out) {
    return is_int(l) && is_int(r) && int_binary(op, l.value.lval, r.value.lval, out);
}

// The comparisons, whose integer form is a plain bool: a jump that follows
// one takes it as it is.
constexpr bool compares(BinaryOp op) {
    return op == BinaryOp::Equal || op == BinaryOp::NotEqual || op == BinaryOp::Less ||
           op == BinaryOp::LessEqual || op == BinaryOp::Greater || op == BinaryOp::GreaterEqual;
}
// (The machine names it for every operator; only the comparisons' run.)
template <BinaryOp op>
constexpr bool int_compare(int64_t a, int64_t b) {
    switch (op) {
    case BinaryOp::Equal:
        return a == b;
    case BinaryOp::NotEqual:
        return a != b;
    case BinaryOp::Less:
        return a < b;
    case BinaryOp::LessEqual:
        return a <= b;
    case BinaryOp::Greater:
        return a > b;
    default:
        return a >= b;
    }
}

// The key an array is indexed by, or an error for a value of another kind.
ArrayKey key_of(const ulex_value &key, int line);

// l op r for any kinds, by the language's rules.
Value binary(BinaryOp op, const ulex_value &l, const ulex_value &r, int line);
// The text of l and r joined, made once.
Value concat(const ulex_value &l, const ulex_value &r, int line);

[[noreturn, gnu::cold]] void too_long(size_t length, int line);
inline void check_length(size_t left, size_t right, int line) {
    if (left + right > max_string_length) too_long(left + right, line);
}

// Appends r's text to the string `target` holds, which no one else holds.
void append_string(ulex_value &target, const ulex_value &r, int line);

// -v and ~v (op is Op::Negate or Op::BitNot).
Value unary(Op op, const ulex_value &v, int line);
// subject[key]: an array's element (null when missing) or a string's byte.
Value index(const ulex_value &subject, const ulex_value &key, int line);

} // namespace ulex::script

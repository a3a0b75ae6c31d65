// The operators' general rules: what the machine's integer fast paths leave.
#include "operators.hpp"
#include "byte_strings.hpp"
#include "string_order.hpp"

#include "kinds.hpp"
#include "parser.hpp"

#include <cmath>
#include <cstring>
#include <string>

namespace ulex::script {
namespace {

// Being noreturn lets the value-returning functions here end on a call to it without a return
// statement.
[[noreturn]] void fail(int line, std::string message) {
    throw ScriptError{line, std::move(message)};
}

[[noreturn]] void operand_error(BinaryOp op, const ulex_value &l, const ulex_value &r, int line) {
    fail(line, std::string("cannot apply '") + std::string(spelling(op)) + "' to " +
                   value_kind_noun(l) + " and " + value_kind_noun(r));
}

// Two integers stay integers, and a pair with at least one double is worked out in doubles, so 7 /
// 2 is 3 but 7 / 2.0 is 3.5.
Value arithmetic(BinaryOp op, const ulex_value &l, const ulex_value &r, int line) {
    if (!is_number(l) || !is_number(r)) operand_error(op, l, r, line);
    if (is_int(l) && is_int(r)) {
        // Left by the integer path: a division, or a remainder by zero.
        int64_t a = l.value.lval, b = r.value.lval;
        // The operator is not looked at in this branch: a remainder with a nonzero divisor has to
        // be answered by int_binary first, or it would come back as a quotient.
        if (b == 0) fail(line, "division by zero");
        // INT64_MIN / -1 wraps like the other operations instead of trapping.
        return Value::integer(b == -1 ? wrap_sub(0, a) : a / b);
    }
    // A 64-bit integer beyond 2^53 can lose its low digits on the way to double.
    double a = to_double(l), b = to_double(r);
    switch (op) {
    case BinaryOp::Add:
        return Value::number(a + b);
    case BinaryOp::Subtract:
        return Value::number(a - b);
    case BinaryOp::Multiply:
        return Value::number(a * b);
    case BinaryOp::Divide:
        // Negative zero equals 0.0, so it is refused too; a NaN divisor passes and gives NaN.
        if (b == 0.0) fail(line, "division by zero");
        return Value::number(a / b);
    default:
        if (b == 0.0) fail(line, "division by zero");
        // fmod keeps the sign of the left operand: -7.5 and 2 give -1.5.
        return Value::number(std::fmod(a, b));
    }
}

// Text read a character at a time compares one-byte strings: the first byte
// decides, with no call of memcmp.
bool equal(const ulex_value &l, const ulex_value &r) {
    if (l.type_info != ULEX_TAG_STRING || r.type_info != ULEX_TAG_STRING) return value_equal(l, r);
    const ulex_string &a = *l.value.str, &b = *r.value.str;
    // Lengths go first, so the byte comparison below never runs past the shorter string.
    if (a.len != b.len) return false;
    // Two empty strings are settled here because the next line reads the first byte.
    if (a.len == 0) return true;
    return a.val[0] == b.val[0] &&
           (a.len == 1 || std::memcmp(a.val + 1, b.val + 1, a.len - 1) == 0);
}

// Both kinds of operands come down to the sign of one number, which the operator then reads; a
// number against a string is an error, not false.
Value compare(BinaryOp op, const ulex_value &l, const ulex_value &r, int line) {
    int order; // two integers took the integer path
    if (is_number(l) && is_number(r)) {
        double a = to_double(l), b = to_double(r);
        // Without this, NaN would leave order at 0, and <= and >= would answer true.
        if (std::isnan(a) || std::isnan(b)) return Value::boolean(false);
        // Gives -1, 0 or 1: for 2 and 3.5 it is 0 - 1, so -1.
        order = (a > b) - (a < b);
    } else if (l.type_info == ULEX_TAG_STRING && r.type_info == ULEX_TAG_STRING) {
        order = string_order(*l.value.str, *r.value.str);
    } else {
        fail(line, std::string("cannot compare ") + value_kind_noun(l) + " and " +
                       value_kind_noun(r) + " with '" + std::string(spelling(op)) + "'");
    }
    switch (op) {
    case BinaryOp::Less:
        return Value::boolean(order < 0);
    case BinaryOp::LessEqual:
        return Value::boolean(order <= 0);
    case BinaryOp::Greater:
        return Value::boolean(order > 0);
    default:
        return Value::boolean(order >= 0);
    }
}

// With two integers only shifts may arrive, since whatever is not ShiftLeft is carried out as a
// right shift.
Value bitwise(BinaryOp op, const ulex_value &l, const ulex_value &r, int line) {
    if (!is_int(l) || !is_int(r)) operand_error(op, l, r, line);
    // Left by the integer path: a shift.
    int64_t a = l.value.lval, b = r.value.lval;
    // C++ leaves a shift by a negative count or by 64 and more undefined, so the range is checked
    // before either shift.
    if (b < 0 || b > 63) fail(line, "shift count " + std::to_string(b) + " out of range (0 to 63)");
    // Shifting as unsigned drops the bits pushed out at the top: 1 shifted by 63 gives INT64_MIN.
    if (op == BinaryOp::ShiftLeft)
        return Value::integer(static_cast<int64_t>(static_cast<uint64_t>(a) << b));
    // The sign bit fills in from the left, so -8 shifted by 1 is -4.
    return Value::integer(a >> b);
}

} // namespace

// Nothing is converted: the text "1" stays a string key, and the double 1.0 is refused instead of
// being cut to 1.
ArrayKey key_of(const ulex_value &key, int line) {
    if (key.type_info == ULEX_TAG_LONG) return ArrayKey{true, key.value.lval, {}};
    if (key.type_info == ULEX_TAG_STRING) return ArrayKey{false, 0, value_string(key)};
    fail(line, std::string("an array key must be an integer or a string, ") + value_kind_noun(key) +
                   " given");
}

// Integer operands take the integer path, the one place of its results;
// what it leaves (division, a zero divisor, shifts) and other kinds are
// decided here.
Value binary(BinaryOp op, const ulex_value &l, const ulex_value &r, int line) {
    ulex_value out;
    // The result slot is read only when int_binary returns true; otherwise the switch decides.
    if (is_int(l) && is_int(r) && int_binary(op, l.value.lval, r.value.lval, out))
        return Value::adopt(out);
    switch (op) {
    case BinaryOp::Concat:
        return concat(l, r, line);
    case BinaryOp::Equal:
        return Value::boolean(equal(l, r));
    case BinaryOp::NotEqual:
        return Value::boolean(!equal(l, r));
    case BinaryOp::Less:
    case BinaryOp::LessEqual:
    case BinaryOp::Greater:
    case BinaryOp::GreaterEqual:
        return compare(op, l, r, line);
    case BinaryOp::Add:
    case BinaryOp::Subtract:
    case BinaryOp::Multiply:
    case BinaryOp::Divide:
    case BinaryOp::Remainder:
        return arithmetic(op, l, r, line);
    default:
        return bitwise(op, l, r, line);
    }
}

[[noreturn, gnu::cold]] void too_long(size_t length, int line) {
    fail(line, "string too long: '..' would make " + std::to_string(length) +
                   " bytes, the limit is " + std::to_string(max_string_length));
}
Value concat(const ulex_value &l, const ulex_value &r, int line) {
    TextBuffer left_text, right_text;
    std::string_view left = value_text_view(l, left_text);
    std::string_view right = value_text_view(r, right_text);
    // The length is checked before the joined string is built.
    check_length(left.size(), right.size(), line);
    Value joined;
    value_set_joined(joined.raw(), left, right);
    return joined;
}

// Appends r's text to the string `target` holds, which no one else holds.
void append_string(ulex_value &target, const ulex_value &r, int line) {
    TextBuffer right_text;
    std::string_view right = value_text_view(r, right_text);
    // Checked before the append, so a string that would grow too long is left as it was.
    check_length(target.value.str->len, right.size(), line);
    string_append(target, right);
}

Value unary(Op op, const ulex_value &v, int line) {
    if (op == Op::Negate) {
        // INT64_MIN has no positive counterpart and wraps to itself.
        if (is_int(v)) return Value::integer(wrap_sub(0, v.value.lval));
        if (v.type_info == ULEX_TAG_DOUBLE) return Value::number(-v.value.dval);
        fail(line, std::string("cannot apply '-' to ") + value_kind_noun(v));
    }
    if (is_int(v)) return Value::integer(~v.value.lval);
    fail(line, std::string("cannot apply '~' to ") + value_kind_noun(v));
}

Value index(const ulex_value &subject, const ulex_value &key, int line) {
    if (subject.type_info == ULEX_TAG_ARRAY) {
        const ulex_value *element = array_find(subject.value.arr, key_of(key, line));
        // A missing key reads as null, unlike a string index out of range. In a chain such as
        // Machine::get_index makes, the next key then fails, because null cannot be indexed.
        return element ? Value::copy_of(*element) : Value();
    }
    if (subject.type_info == ULEX_TAG_STRING) {
        if (!is_int(key))
            fail(line, std::string("a string index must be an integer, ") + value_kind_noun(key) +
                           " given");
        std::string_view s = value_string(subject);
        int64_t i = key.value.lval;
        // The negative test comes first so that the cast is exact. Length 3 allows 0 to 2, and an
        // empty string allows no index.
        if (i < 0 || static_cast<uint64_t>(i) >= s.size())
            fail(line, "string index " + std::to_string(i) + " out of range (length " +
                           std::to_string(s.size()) + ")");
        // The index counts bytes, and the cast keeps a byte above 127 from turning negative where
        // char is signed.
        return byte_string(static_cast<unsigned char>(s[static_cast<size_t>(i)]));
    }
    fail(line, std::string("cannot index ") + value_kind_noun(subject));
}

} // namespace ulex::script

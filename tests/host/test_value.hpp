// A script value for the tests that call the engine directly: it owns its
// payload (a copy takes a share), is made from the C++ values tests write as
// arguments, and has the makers of the other kinds.
#pragma once

#include "array.hpp"
#include "value.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testvalue {

class Value {
  public:
    Value() { ulex_set_null(&v); }
    Value(int n) : Value(static_cast<int64_t>(n)) {}
    Value(int64_t n) { ulex_set_long(&v, n); }
    Value(bool b) { ulex_set_bool(&v, b); }
    Value(const char *text) { ulex::value_set_string(v, text); }
    Value(std::nullptr_t) : Value() {}
    // A share of a value the test holds.
    Value(const ulex_value &held) { ulex::value_copy(v, held); }
    // A by-reference argument naming the variable; it releases nothing.
    Value(ulex_value *variable) {
        v.value.ref = variable;
        v.type_info = ULEX_TAG_REFERENCE;
    }
    Value(const Value &other) { ulex::value_copy(v, other.v); }
    Value &operator=(const Value &other) {
        if (this != &other) {
            ulex_value copy;
            ulex::value_copy(copy, other.v);
            ulex::value_release(v);
            v = copy;
        }
        return *this;
    }
    ~Value() { ulex::value_release(v); }
    // Takes over a raw value's reference.
    static Value adopt(const ulex_value &raw) {
        Value out;
        out.v = raw;
        return out;
    }
    std::string dump() const { return ulex::value_dump(v); }
    uint32_t tag() const { return v.type_info; }

    ulex_value v;
};

inline Value I(int64_t n) { return Value(n); }
inline Value D(double d) {
    Value out;
    ulex::value_set_double(out.v, d);
    return out;
}
inline Value S(std::string_view s) {
    Value out;
    ulex::value_set_string(out.v, s);
    return out;
}
inline Value B(bool b) { return Value(b); }
inline Value N() { return Value(); }
// [0: elements[0], 1: elements[1], ...]
inline Value A(const std::vector<Value> &elements) {
    Value out;
    ulex::array_init(out.v);
    for (const Value &e : elements) ulex::array_append(out.v, e.v);
    return out;
}
// [key: value, ...] with string keys.
inline Value M(const std::vector<std::pair<std::string, Value>> &elements) {
    Value out;
    ulex::array_init(out.v);
    for (const auto &[key, value] : elements)
        ulex::value_copy(*ulex::array_lookup_or_insert(out.v, {false, 0, key}), value.v);
    return out;
}
// A by-reference argument naming the variable var.
inline Value Ref(Value &var) { return Value(&var.v); }

} // namespace testvalue

// The script value: the owning handle on an engine value that the machine
// and the built-ins hold; copying shares the payload, destruction releases it.
#pragma once

#include "array.hpp"
#include "value.hpp"

#include <cstdint>
#include <string_view>
#include <utility>

namespace ulex::script {

class Value {
  public:
    Value() { ulex_set_null(&v_); }
    Value(const Value &other) { value_copy(v_, other.v_); }
    Value(Value &&other) noexcept : v_(other.v_) { ulex_set_null(&other.v_); }
    Value &operator=(Value other) noexcept {
        std::swap(v_, other.v_);
        return *this;
    }
    ~Value() {
        if (v_.type_info > ULEX_TAG_DOUBLE) value_release(v_); // only counted kinds hold anything
    }

    // Takes over a raw value the caller owns.
    static Value adopt(ulex_value &raw) {
        Value v;
        v.v_ = raw;
        ulex_set_null(&raw);
        return v;
    }
    static Value copy_of(const ulex_value &raw) {
        Value v;
        value_copy(v.v_, raw);
        return v;
    }
    static Value integer(int64_t n) {
        Value v;
        ulex_set_long(&v.v_, n);
        return v;
    }
    static Value boolean(bool b) {
        Value v;
        ulex_set_bool(&v.v_, b);
        return v;
    }
    static Value number(double d) {
        Value v;
        value_set_double(v.v_, d);
        return v;
    }
    static Value string(std::string_view bytes) {
        Value v;
        value_set_string(v.v_, bytes);
        return v;
    }
    static Value new_array() {
        Value v;
        array_init(v.v_);
        return v;
    }

    // Hands the raw value to the caller, leaving this handle null.
    ulex_value release() {
        ulex_value raw = v_;
        ulex_set_null(&v_);
        return raw;
    }

    ulex_value &raw() { return v_; }
    const ulex_value &raw() const { return v_; }

  private:
    ulex_value v_{};
};

} // namespace ulex::script

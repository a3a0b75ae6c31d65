// The host tests' fixture: the probe module loaded through the engine, a
// request per test, values that release themselves, and the diagnostics
// captured in a temporary log. A test fails if its request leaks memory.
#pragma once

#include "array.hpp"
#include "calls.hpp"
#include "constants.hpp"
#include "convert.hpp"
#include "diagnostics.hpp"
#include "info.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "value.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

// A ulex_value that owns its payload.
class Value {
  public:
    Value() { ulex_set_null(&v); }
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

inline Value I(int64_t n) {
    Value out;
    ulex_set_long(&out.v, n);
    return out;
}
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
inline Value B(bool b) {
    Value out;
    ulex_set_bool(&out.v, b);
    return out;
}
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
inline Value Ref(Value &var) {
    Value out;
    out.v.value.ref = &var.v;
    out.v.type_info = ULEX_TAG_REFERENCE;
    return out;
}

inline std::string probe_path() { return PROBE_MODULE; }

// Calls a module function as the interpreter does, with the arguments in a frame.
inline Value call(std::string_view name, std::vector<Value> args = {}) {
    const ulex::Function *fn = ulex::find_function(name);
    EXPECT_NE(fn, nullptr) << name;
    Value result;
    if (fn == nullptr) return result;
    std::vector<ulex_value> raw;
    for (const Value &a : args) raw.push_back(a.v);
    ulex::call_function(*fn, raw.data(), static_cast<uint32_t>(raw.size()), result.v);
    // A handler may have separated or replaced an argument in place.
    for (size_t i = 0; i < raw.size(); ++i) args[i].v = raw[i];
    return result;
}

// How often each of the probe's two kinds has run its destructor so far.
struct DtorCounts {
    int64_t alpha, beta;
    bool operator==(const DtorCounts &) const = default;
};
inline DtorCounts dtor_counts() {
    Value counts = call("probe_dtor_counts");
    auto count = [&](const char *key) {
        const ulex_value *v = ulex::array_find(counts.v.value.arr, {false, 0, key});
        return v ? v->value.lval : -1;
    };
    return {count("alpha"), count("beta")};
}

class Host : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(ulex::load_module(probe_path(), error)) << error;
        ulex::start_modules();
    }

    void SetUp() override {
        log_ = std::tmpfile();
        ASSERT_NE(log_, nullptr);
        ulex::set_log(log_);
        ulex::set_location("t.ulx", 3);
        ulex::request_start();
        in_request_ = true;
    }

    void TearDown() override {
        if (in_request_) {
            EXPECT_EQ(end_request(), 0u) << log();
        }
        ulex::set_log(nullptr);
        std::fclose(log_);
    }

    size_t end_request() {
        in_request_ = false;
        return ulex::request_end();
    }

    // The diagnostics written since the last look.
    std::string log() {
        std::fflush(log_);
        std::fseek(log_, static_cast<long>(read_), SEEK_SET);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;) text += static_cast<char>(c);
        read_ += text.size();
        return text;
    }

    std::FILE *log_ = nullptr;
    size_t read_ = 0;
    bool in_request_ = false;
};

} // namespace hosttest

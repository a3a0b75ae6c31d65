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
#include "test_value.hpp"
#include "tests/support/call_by_name.hpp"
#include "tests/support/logs.hpp"
#include "value.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace hosttest {

using testvalue::A;
using testvalue::B;
using testvalue::D;
using testvalue::I;
using testvalue::M;
using testvalue::N;
using testvalue::Ref;
using testvalue::S;
using testvalue::Value;

inline std::string probe_path() { return PROBE_MODULE; }

// Calls a module function as the interpreter does, with the arguments in a frame.
inline Value call(std::string_view name, std::vector<Value> args = {}) {
    Value result;
    std::vector<ulex_value> raw;
    for (const Value &a : args) raw.push_back(a.v);
    EXPECT_TRUE(
        support::call_by_name(name, raw.data(), static_cast<uint32_t>(raw.size()), result.v))
        << name;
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
        std::string text = support::text_from(log_, static_cast<long>(read_));
        read_ += text.size();
        return text;
    }

    std::FILE *log_ = nullptr;
    size_t read_ = 0;
    bool in_request_ = false;
};

} // namespace hosttest

// Calling the module's window and panel functions in this process, through the
// engine: handles are compared as resources and the host's diagnostics read
// back. Curses draws into /dev/null here; what reaches a terminal is checked
// by the screen tests.
#pragma once

#include "calls.hpp"
#include "constants.hpp"
#include "diagnostics.hpp"
#include "loader.hpp"
#include "requests.hpp"
#include "tests/host/test_value.hpp"
#include "tests/support/call_by_name.hpp"
#include "tests/support/logs.hpp"
#include "value.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace windows_engine {

// The calls' arguments: an integer, a text, null, a share of a value the test
// holds, or a by-reference variable.
using testvalue::Value;

// Standard output goes to /dev/null while curses may write to it, so failures
// are told on standard error as well.
class FailuresToStderr : public ::testing::EmptyTestEventListener {
    void OnTestPartResult(const ::testing::TestPartResult &result) override {
        if (result.failed())
            std::fprintf(stderr, "%s:%d: Failure\n%s\n",
                         result.file_name() ? result.file_name() : "", result.line_number(),
                         result.message());
    }
};

class Engine : public ::testing::Test {
  protected:
    void SetUp() override {
        ::testing::UnitTest::GetInstance()->listeners().Append(&failures_);
        // Curses writes to standard output and reads standard input: keep both
        // away from the terminal the tests were started from.
        setenv("TERM", "xterm-256color", 1);
        unsetenv("LINES");
        unsetenv("COLUMNS");
        saved_stdout_ = dup(STDOUT_FILENO);
        saved_stdin_ = dup(STDIN_FILENO);
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDIN_FILENO);
        close(null);
        std::string error;
        ASSERT_TRUE(ulex::load_module(VITREL_MODULE_PATH, error)) << error;
        ASSERT_TRUE(ulex::load_module(VITREL_EXT_MODULE_PATH, error)) << error;
        ulex::start_modules();
        log_ = std::tmpfile();
        ulex::set_log(log_);
    }
    void TearDown() override {
        ulex::shutdown_modules();
        dup2(saved_stdout_, STDOUT_FILENO);
        dup2(saved_stdin_, STDIN_FILENO);
        close(saved_stdout_);
        close(saved_stdin_);
        ::testing::UnitTest::GetInstance()->listeners().Release(&failures_);
    }

    // The result; the test releases it when it holds a string, an array or a handle.
    ulex_value call(const char *name, std::initializer_list<Value> args = {}) {
        std::vector<ulex_value> values;
        for (const Value &a : args) values.push_back(a.v);
        ulex_value result{};
        EXPECT_TRUE(support::call_by_name(name, values.data(), static_cast<uint32_t>(values.size()),
                                          result))
            << name;
        return result;
    }

    // An integer result, or a marker that shows in a failed expectation.
    int64_t integer(const char *name, std::initializer_list<Value> args = {}) {
        ulex_value r = call(name, args);
        if (r.type_info == ULEX_TAG_LONG) return r.value.lval;
        ulex::value_release(r);
        return kNotAnInteger;
    }

    uint32_t kind_of(const char *name, std::initializer_list<Value> args = {}) {
        ulex_value r = call(name, args);
        uint32_t tag = r.type_info;
        ulex::value_release(r);
        return tag;
    }

    // Diagnostics since the last call of this, one a line.
    std::string diagnostics() {
        std::string text = support::text_from(log_);
        std::fclose(log_);
        log_ = std::tmpfile();
        ulex::set_log(log_);
        return text;
    }

    static constexpr int64_t kNotAnInteger = INT64_MIN;
    std::FILE *log_ = nullptr;
    FailuresToStderr failures_;
    int saved_stdout_ = -1;
    int saved_stdin_ = -1;
};

inline ulex_value null_value() {
    ulex_value v{};
    ulex_set_null(&v);
    return v;
}

inline size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

} // namespace windows_engine

// The initialized flag across threads and requests, driven through the engine:
// a thread that never called vitrel_init is refused even while another is in
// curses mode, and a later request on an initialised thread gets its
// deferred constants back at vitrel_init.
#include "host/engine.hpp"
#include "module/curses.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class Requests : public ::testing::Test {
  protected:
    void SetUp() override {
        // Curses writes to standard output; keep it out of the test's log.
        setenv("TERM", "xterm-256color", 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
        std::string error;
        ASSERT_TRUE(ulex::load_module(VITREL_MODULE_PATH, error)) << error;
        ulex::start_modules();
        log_ = std::tmpfile();
        ulex::set_log(log_);
    }
    void TearDown() override { ulex::shutdown_modules(); }

    ulex_value call(const char *name) {
        const ulex::Function *fn = ulex::find_function(name);
        EXPECT_NE(fn, nullptr) << name;
        ulex_value result{};
        ulex_set_null(&result);
        if (fn) ulex::call_function(*fn, nullptr, 0, result);
        return result;
    }

    std::string diagnostics() {
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;) text += static_cast<char>(c);
        return text;
    }

    std::FILE *log_ = nullptr;
};

TEST_F(Requests, GuardRefusesAThreadThatNeverInitialisedWhileAnotherIsInCursesMode) {
    ulex::request_start();
    call("vitrel_init");
    EXPECT_EQ(call("vitrel_refresh").type_info, ULEX_TAG_LONG);
    ulex_value other{};
    std::thread([&] {
        ulex::request_start();
        other = call("vitrel_refresh");
        ulex::request_end();
    }).join();
    EXPECT_EQ(other.type_info, ULEX_TAG_FALSE);
    EXPECT_EQ(call("vitrel_end").type_info, ULEX_TAG_LONG);
    EXPECT_EQ(call("vitrel_refresh").type_info, ULEX_TAG_LONG) << "the flag outlives vitrel_end";
    EXPECT_EQ(ulex::request_end(), 0u);
    std::string log = diagnostics();
    std::string guard = "You must initialize vitrel via vitrel_init(), before calling any vitrel "
                        "functions.";
    ASSERT_NE(log.find(guard), std::string::npos) << log;
    EXPECT_EQ(log.find(guard), log.rfind(guard)) << "exactly one warning:\n" << log;
    EXPECT_NE(log.find("warning: vitrel_refresh(): "), std::string::npos) << log;
}

TEST_F(Requests, ALaterRequestOnTheSameThreadGetsItsDeferredConstantsAgain) {
    ulex::request_start();
    EXPECT_EQ(ulex::find_constant("STDSCR"), nullptr);
    EXPECT_EQ(ulex::find_constant("VITREL_ACS_HLINE"), nullptr);
    call("vitrel_init");
    ASSERT_NE(ulex::find_constant("STDSCR"), nullptr);
    EXPECT_EQ(ulex::find_constant("STDSCR")->type_info, ULEX_TAG_RESOURCE);
    ASSERT_NE(ulex::find_constant("VITREL_ACS_HLINE"), nullptr);
    int64_t hline = ulex::find_constant("VITREL_ACS_HLINE")->value.lval;
    EXPECT_EQ(hline, static_cast<int64_t>(ACS_HLINE)) << "read after the terminal is set up";
    EXPECT_EQ(ulex::request_end(), 0u);

    ulex::request_start();
    EXPECT_EQ(ulex::find_constant("STDSCR"), nullptr) << "dropped with its request";
    ASSERT_NE(ulex::find_constant("VITREL_KEY_F5"), nullptr) << "startup constants persist";
    call("vitrel_init");
    ASSERT_NE(ulex::find_constant("STDSCR"), nullptr);
    ASSERT_NE(ulex::find_constant("VITREL_ACS_HLINE"), nullptr);
    EXPECT_EQ(ulex::find_constant("VITREL_ACS_HLINE")->value.lval, hline);
    call("vitrel_end");
    EXPECT_EQ(ulex::request_end(), 0u);
    EXPECT_EQ(diagnostics().find("already defined"), std::string::npos) << diagnostics();
}

} // namespace

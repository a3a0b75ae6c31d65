// The initialized flag across threads and requests, driven through the engine:
// a thread that never called vitrel_init is refused even while another is in
// curses mode, and a later request on an initialised thread gets its
// deferred constants back at vitrel_init. Each scenario runs in a child
// process whose standard output (where curses draws) goes to /dev/null; it
// reports what it saw as text.
#include "constants.hpp"
#include "diagnostics.hpp"
#include "loader.hpp"
#include "module/curses.hpp"
#include "requests.hpp"
#include "tests/support/call_by_name.hpp"
#include "tests/support/child_report.hpp"
#include "tests/support/guard_text.hpp"
#include "tests/support/logs.hpp"
#include "value.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string kind_of(const ulex_value &v) {
    switch (v.type_info) {
    case ULEX_TAG_NULL:
        return "null";
    case ULEX_TAG_FALSE:
        return "false";
    case ULEX_TAG_LONG:
        return "int";
    case ULEX_TAG_RESOURCE:
        return "resource";
    default:
        return "tag " + std::to_string(v.type_info);
    }
}

ulex_value call(const char *name) {
    ulex_value result{};
    support::call_by_name(name, nullptr, 0, result);
    return result;
}

// Integer arguments, or the constant STDSCR where a name is given.
ulex_value call(const char *name, std::initializer_list<int64_t> integers,
                const char *constant = nullptr) {
    std::vector<ulex_value> args;
    if (constant != nullptr) {
        const ulex_value *value = ulex::find_constant(constant);
        if (value == nullptr) return ulex_value{};
        args.push_back(*value); // lent for the call, not released
    }
    for (int64_t n : integers) {
        args.emplace_back();
        ulex_set_long(&args.back(), n);
    }
    ulex_value result{};
    support::call_by_name(name, args.data(), static_cast<uint32_t>(args.size()), result);
    return result;
}

bool defined(const char *name) { return ulex::find_constant(name) != nullptr; }

// Runs the scenario with vitrel loaded and started in a child process and
// returns what it wrote to its report, followed by "diagnostics:" and the
// host's diagnostics.
std::string run_isolated(const std::function<void(std::ostream &)> &scenario) {
    support::ChildReport child = support::run_in_child([&](std::FILE *report) {
        setenv("TERM", "xterm-256color", 1);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::FILE *log = std::tmpfile();
        std::string error;
        std::ostringstream out;
        if (!ulex::load_module(VITREL_MODULE_PATH, error)) {
            out << "load failed: " << error;
        } else {
            ulex::start_modules();
            ulex::set_log(log);
            scenario(out);
            ulex::shutdown_modules();
        }
        out << "diagnostics:\n" << support::text_from(log);
        std::fputs(out.str().c_str(), report);
    });
    EXPECT_EQ(child.failure, "");
    return child.text;
}

const std::string kGuard(support::kGuardText);

TEST(Requests, GuardRefusesAThreadThatNeverInitialisedWhileAnotherIsInCursesMode) {
    std::string report = run_isolated([](std::ostream &out) {
        ulex::request_start();
        call("vitrel_init");
        out << "main " << kind_of(call("vitrel_refresh")) << "\n";
        std::thread([&] {
            ulex::request_start();
            out << "other " << kind_of(call("vitrel_refresh")) << "\n";
            out << "other nonl " << kind_of(call("vitrel_nonl")) << "\n";
            out << "other leaked " << ulex::request_end() << "\n";
        }).join();
        out << "end " << kind_of(call("vitrel_end")) << "\n";
        out << "after end " << kind_of(call("vitrel_refresh")) << "\n";
        out << "main leaked " << ulex::request_end() << "\n";
    });
    EXPECT_NE(report.find("main int\nother false\nother nonl int\nother leaked 0\nend int\n"
                          "after end int\n"
                          "main leaked 0\n"),
              std::string::npos)
        << report;
    size_t guard = report.find("warning: vitrel_refresh(): " + kGuard);
    EXPECT_NE(guard, std::string::npos) << report;
    EXPECT_EQ(report.find(kGuard), report.rfind(kGuard)) << "exactly one warning:\n" << report;
}

TEST(Requests, ALaterRequestOnTheSameThreadGetsItsDeferredConstantsAgain) {
    std::string report = run_isolated([](std::ostream &out) {
        ulex::request_start();
        out << "before init " << defined("STDSCR") << defined("VITREL_ACS_HLINE") << "\n";
        call("vitrel_init");
        out << "after init " << defined("STDSCR") << defined("VITREL_ACS_HLINE") << "\n";
        const ulex_value *stdscr_handle = ulex::find_constant("STDSCR");
        out << "STDSCR " << (stdscr_handle ? kind_of(*stdscr_handle) : "missing") << "\n";
        const ulex_value *hline = ulex::find_constant("VITREL_ACS_HLINE");
        out << "hline matches " << (hline && hline->value.lval == static_cast<int64_t>(ACS_HLINE))
            << "\n";
        out << "first leaked " << ulex::request_end() << "\n";

        ulex::request_start();
        out << "next request " << defined("STDSCR") << defined("VITREL_KEY_F5") << "\n";
        out << "guard passes " << kind_of(call("vitrel_refresh")) << "\n";
        call("vitrel_init");
        out << "after init again " << defined("STDSCR") << defined("VITREL_ACS_HLINE") << "\n";
        call("vitrel_end");
        out << "second leaked " << ulex::request_end() << "\n";
    });
    EXPECT_NE(report.find("before init 00\nafter init 11\nSTDSCR resource\nhline matches 1\n"
                          "first leaked 0\nnext request 01\nguard passes int\n"
                          "after init again 11\nsecond leaked 0\ndiagnostics:\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(report.find("already defined"), std::string::npos) << report;
}

// A request's end does no module work: the windows another thread's request
// held go through their destructors, and the screen the main thread's STDSCR
// shows stays.
TEST(Requests, AnotherThreadsRequestEndLeavesTheScreenOfThisOne) {
    std::string report = run_isolated([](std::ostream &out) {
        ulex::request_start();
        call("vitrel_init");
        std::thread([&] {
            ulex::request_start();
            call("vitrel_init");
            ulex_value window = call("vitrel_newwin", {3, 3, 0, 0});
            out << "other window " << kind_of(window) << "\n";
            out << "other leaked " << ulex::request_end() << "\n";
            ulex::value_release(window);
        }).join();
        out << "main wrefresh " << kind_of(call("vitrel_wrefresh", {}, "STDSCR")) << "\n";
        call("vitrel_init");
        out << "after init " << kind_of(call("vitrel_wrefresh", {}, "STDSCR")) << "\n";
        ulex_value window = call("vitrel_newwin", {3, 3, 1, 1});
        out << "main window " << kind_of(window) << "\n";
        out << "main leaked " << ulex::request_end() << "\n";
        ulex::value_release(window);
    });
    EXPECT_EQ(report, "other window resource\nother leaked 0\nmain wrefresh int\n"
                      "after init int\nmain window resource\nmain leaked 0\n"
                      "diagnostics:\n");
}

} // namespace

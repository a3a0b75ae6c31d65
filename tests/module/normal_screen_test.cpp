// What a person sees on the normal screen after a curses script has run: the
// diagnostics raised in curses mode, in order, after the terminal is given
// back; those raised outside it at once; and nothing the script printed after
// vitrel_end overwritten by a second leaving of curses mode.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using screen::Screen;
using screen_tests::Script;

std::vector<std::string> without_log(const Script &script) {
    return {ULEX_BIN_DIR "/ulex", script.path("script.ulx")};
}

// Wide enough that a diagnostic naming the temporary script takes one row.
const screen::Options kWide{.rows = 24, .cols = 200};

struct HeldCase {
    const char *name;
    const char *script;
    const char *key; // sent once "ready" shows, or null
    screen::ExitStatus status;
    std::vector<std::string> lines; // on the normal screen after the run, in this order
};

void PrintTo(const HeldCase &c, std::ostream *out) { *out << c.name; }

class HeldDiagnostics : public ::testing::TestWithParam<HeldCase> {};

TEST_P(HeldDiagnostics, AppearOnTheNormalScreenAfterTheRun) {
    const HeldCase &c = GetParam();
    bool memory_limited = std::string(c.name) == "OutOfMemory";
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves far more address space than the limit.
    if (memory_limited) GTEST_SKIP() << "needs a limit on address space";
#endif
    Script script(c.script);
    std::vector<std::string> argv = without_log(script);
    if (memory_limited)
        argv = {"/bin/sh", "-c", "ulimit -v 400000; exec '" + argv[0] + "' '" + argv[1] + "'"};
    Screen s(argv, kWide);
    if (c.key != nullptr) {
        ASSERT_TRUE(s.wait_for_text("ready"));
        s.send(c.key);
    }
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), c.status);
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(screen_tests::in_order(s, c.lines));
    EXPECT_TRUE(s.termios_restored());
}

INSTANTIATE_TEST_SUITE_P(
    NormalScreen, HeldDiagnostics,
    ::testing::Values(
        HeldCase{"WarningBeforeTheFirstRefreshAndTheErrorThatEndsTheRun",
                 "vitrel_init(); vitrel_wrefresh(12345)\n"
                 "vitrel_mvaddstr(0, 0, \"drawing\"); vitrel_refresh()\n"
                 "let n = 0; print(7 / n)\n",
                 nullptr,
                 screen::exited(1),
                 {"script.ulx:1: warning: vitrel_wrefresh(): expects argument 1 to be a resource",
                  "script.ulx:3: error: division by zero"}},
        HeldCase{"InterruptedWithCtrlC",
                 "vitrel_init(); vitrel_addstr(\"ready\")\n"
                 "vitrel_wmove(STDSCR, 1)\n"
                 "while true { vitrel_getch() }\n",
                 "\x03",
                 screen::killed_by(SIGINT),
                 {"script.ulx:2: warning: vitrel_wmove(): expects exactly 3 arguments",
                  "script.ulx:3: error: interrupted"}},
        // Held lines come out as soon as a diagnostic finds the terminal given back.
        HeldCase{"HeldUntilTheScriptLeavesCursesMode",
                 "vitrel_init(); vitrel_wrefresh(1); vitrel_refresh(); vitrel_end()\n"
                 "print(\"after\"); vitrel_wrefresh(2)\n",
                 nullptr,
                 screen::exited(0),
                 {"script.ulx:1: warning: vitrel_wrefresh()", "after",
                  "script.ulx:2: warning: vitrel_wrefresh()"}},
        // They come out when vitrel_end gives the terminal back, before what
        // the script prints next.
        HeldCase{
            "PrintedWhenVitrelEndReturns",
            "vitrel_init(); vitrel_addstr(); vitrel_end(); print(\"after end\")\n",
            nullptr,
            screen::exited(0),
            {"script.ulx:1: warning: vitrel_addstr(): expects exactly 1 argument", "after end"}},
        // Out of memory stops the script at the line that asked for it, and
        // the terminal is given back.
        HeldCase{"OutOfMemory",
                 "vitrel_init(); vitrel_mvaddstr(0, 0, \"drawn\"); vitrel_refresh()\n"
                 "let s = \"x\"\nlet a = []\nwhile true {\n    s = s .. s\n    a[] = s\n}\n",
                 nullptr,
                 screen::exited(1),
                 {"script.ulx:5: error: out of memory"}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(NormalScreen, DiagnosticsOutsideCursesModeAppearAtOnce) {
    // One line: the interrupt may come before the script has left the call that warned.
    Script script("vitrel_refresh(); while true { }\n");
    Screen s(without_log(script), kWide);
    ASSERT_TRUE(s.wait_for_text("script.ulx:1: warning: vitrel_refresh(): You must initialize"));
    EXPECT_FALSE(s.exit_status()) << "seen while the script still runs";
    s.send(screen::keys::ctrl_c);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(screen_tests::in_order(
        s, {"warning: vitrel_refresh()", "script.ulx:1: error: interrupted"}));
}

TEST(NormalScreen, WhatIsHeldIsBoundedAndTheRestCounted) {
    Script script("vitrel_init()\nlet i = 0\nwhile i < 250 { vitrel_wrefresh(i); i = i + 1 }\n");
    Screen s(without_log(script), kWide);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    const std::string &out = s.output();
    size_t warnings = 0;
    for (size_t at = out.find("warning:"); at != std::string::npos;
         at = out.find("warning:", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 200u);
    EXPECT_TRUE(screen_tests::in_order(
        s, {"script.ulx:3: warning: vitrel_wrefresh()",
            "ulex: 50 more diagnostics raised in full-screen mode dropped"}));
}

// The shell prompt after the run lands below the script's last line, and a
// second vitrel_end writes nothing and returns 0.
TEST(NormalScreen, LinesPrintedAfterVitrelEndStay) {
    Script script("vitrel_init(); vitrel_mvaddstr(0, 0, \"drawing\"); vitrel_refresh()\n"
                  "vitrel_end(); print(\"after-one\"); print(\"after-two\")\n"
                  "print(\"again \", vitrel_end())\n");
    Screen s({"/bin/sh", "-c", script.command() + "; echo PROMPT"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_TRUE(screen_tests::in_order(s, {"after-one", "after-two", "again 0", "PROMPT"}));
    EXPECT_EQ(s.text().find("drawing"), std::string::npos);
    EXPECT_EQ(script.log(), "");
}

// The terminal given back by vitrel_end: what was held comes out when that
// call returns, though the script goes on without printing anything.
TEST(NormalScreen, HeldDiagnosticsComeOutWhenTheCallThatRestoredTheTerminalReturns) {
    // The loop on vitrel_end's line: the interrupt may come before the script has left that call.
    Script script(
        "vitrel_init(); vitrel_wrefresh(3); vitrel_refresh()\nvitrel_end(); while true { }\n");
    Screen s(without_log(script), kWide);
    ASSERT_TRUE(s.wait_for_text("script.ulx:1: warning: vitrel_wrefresh()"));
    EXPECT_FALSE(s.exit_status()) << "seen while the script still runs";
    EXPECT_FALSE(s.alt_screen());
    s.send(screen::keys::ctrl_c);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_TRUE(screen_tests::in_order(
        s, {"warning: vitrel_wrefresh()", "script.ulx:2: error: interrupted"}));
}

} // namespace

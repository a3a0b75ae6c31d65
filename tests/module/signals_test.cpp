// Signals on a real terminal: a stop signal ends a curses script at once, even
// in the middle of a wait, gives the terminal back and ends the program by that
// signal; a signal the program starts with ignored stays ignored; a fatal one
// still gives the terminal back and prints what was held; and the examples end
// when their input does.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

namespace {

using screen::Screen;
using screen_tests::Script;

// Wide enough that a diagnostic naming the temporary script takes one row.
const screen::Options kWide{.rows = 24, .cols = 200};

// A shell line that runs the script without --log, so that held diagnostics
// reach the screen, after the shell's own setup.
std::vector<std::string> in_shell(const Script &script, const std::string &setup) {
    return {"/bin/sh", "-c",
            setup + "; exec '" ULEX_BIN_DIR "/ulex' '" + script.path("script.ulx") + "'"};
}

// The terminal as it was before the program: modes, the normal screen, a cursor.
void expect_terminal_given_back(const Screen &s) {
    EXPECT_FALSE(s.alt_screen()) << s.dump();
    EXPECT_TRUE(s.cursor_visible());
    EXPECT_TRUE(s.termios_restored());
}

// In curses mode with a warning held (line 2) and the cursor hidden, the
// script shows "ready" (line 3) and waits on line 4.
std::string waiting_in(const std::string &wait) {
    return "vitrel_init(); vitrel_noecho(); vitrel_curs_set(0)\n"
           "vitrel_wmove(STDSCR, 1)\n"
           "vitrel_mvaddstr(0, 0, \"ready\"); vitrel_refresh()\n" +
           wait + "\n";
}
const char *const kHeldWarning =
    "script.ulx:2: warning: vitrel_wmove(): expects exactly 3 arguments";

struct StopCase {
    const char *name;
    const char *wait;
    int signal;
    bool typed; // Ctrl-C on the terminal rather than kill()
};

void PrintTo(const StopCase &c, std::ostream *out) { *out << c.name; }

class StopSignal : public ::testing::TestWithParam<StopCase> {};

// Each wait would last a minute: the run must end long before the harness's
// five-second timeout.
TEST_P(StopSignal, EndsTheWaitGivesTheTerminalBackAndKillsByTheSignal) {
    const StopCase &c = GetParam();
    Script script(waiting_in(c.wait));
    Screen s(in_shell(script, ":"), kWide);
    ASSERT_TRUE(s.wait_for_text("ready"));
    if (c.typed)
        s.send(screen::keys::ctrl_c);
    else
        ASSERT_EQ(kill(s.pid(), c.signal), 0);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::killed_by(c.signal));
    expect_terminal_given_back(s);
    // Line 4, or line 3 when the signal comes as the refresh that showed "ready" returns.
    EXPECT_TRUE(screen_tests::in_order(s, {kHeldWarning, ": error: interrupted"}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopSignal,
    ::testing::Values(
        StopCase{"CtrlCInABlockingRead", "vitrel_getch()", SIGINT, true},
        StopCase{"CtrlCInATimedRead", "vitrel_timeout(60000); vitrel_getch()", SIGINT, true},
        StopCase{"TermInANap", "vitrel_napms(60000)", SIGTERM, false},
        StopCase{"HupInADelay", "vitrel_delay_output(60000)", SIGHUP, false},
        StopCase{"TermInPadding", "while true { vitrel_putp(\"$<99999999>\") }", SIGTERM, false},
        StopCase{"HupInABlockingRead", "vitrel_getch()", SIGHUP, false},
        StopCase{"TermInALoop", "while true { }", SIGTERM, false}),
    [](const auto &p) { return std::string(p.param.name); });

struct IgnoredCase {
    const char *name;
    const char *trap; // the shell's setup before it runs ulex
    int signal;
    bool typed;
};

void PrintTo(const IgnoredCase &c, std::ostream *out) { *out << c.name; }

class IgnoredSignal : public ::testing::TestWithParam<IgnoredCase> {};

// The script counts keys: one taken after the signal shows that it ran on.
TEST_P(IgnoredSignal, StaysIgnoredInCursesMode) {
    const IgnoredCase &c = GetParam();
    Script script("vitrel_init(); vitrel_noecho()\n"
                  "vitrel_mvaddstr(0, 0, \"ready\"); vitrel_refresh()\n"
                  "let n = 0\n"
                  "while true {\n"
                  "    if vitrel_getch() == ord(\"q\") { break }\n"
                  "    n = n + 1\n"
                  "    vitrel_mvaddstr(1, 0, \"keys \" .. n); vitrel_refresh()\n"
                  "}\n"
                  "vitrel_end()\n"
                  "print(\"ended normally\")\n");
    Screen s(in_shell(script, c.trap), kWide);
    ASSERT_TRUE(s.wait_for_text("ready"));
    if (c.typed)
        s.send(screen::keys::ctrl_c);
    else
        ASSERT_EQ(kill(s.pid(), c.signal), 0);
    s.send("x");
    ASSERT_TRUE(s.wait_for_row(1, "keys 1"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_TRUE(screen_tests::in_order(s, {"ended normally"}));
    expect_terminal_given_back(s);
}

INSTANTIATE_TEST_SUITE_P(Signals, IgnoredSignal,
                         ::testing::Values(IgnoredCase{"CtrlC", "trap '' INT", SIGINT, true},
                                           IgnoredCase{"Int", "trap '' INT", SIGINT, false},
                                           IgnoredCase{"Term", "trap '' TERM", SIGTERM, false},
                                           IgnoredCase{"Hup", "trap '' HUP", SIGHUP, false}),
                         [](const auto &p) { return std::string(p.param.name); });

struct FatalCase {
    const char *name;
    int signal;
    bool typed; // Ctrl-\ on the terminal rather than kill()
};

void PrintTo(const FatalCase &c, std::ostream *out) { *out << c.name; }

class FatalSignal : public ::testing::TestWithParam<FatalCase> {};

// No core file from the signals whose default action makes one; and in the
// sanitizer build no sanitizer handler, which the program's own would pass a
// fault on to (reporting it and exiting), so that the default action follows.
const char *const kNoCoreNorSanitizerHandler =
    "ulimit -c 0; export ASAN_OPTIONS=\"$ASAN_OPTIONS:handle_segv=0:handle_sigbus=0:"
    "handle_sigfpe=0:handle_sigill=0\"";

TEST_P(FatalSignal, GivesTheTerminalBackPrintsWhatWasHeldAndKillsByTheSignal) {
    const FatalCase &c = GetParam();
    Script script(waiting_in("while true { vitrel_getch() }"));
    Screen s(in_shell(script, kNoCoreNorSanitizerHandler), kWide);
    ASSERT_TRUE(s.wait_for_text("ready"));
    if (c.typed)
        s.send("\x1c");
    else
        ASSERT_EQ(kill(s.pid(), c.signal), 0);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::killed_by(c.signal));
    expect_terminal_given_back(s);
    EXPECT_TRUE(screen_tests::in_order(s, {kHeldWarning}));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FatalSignal,
    ::testing::Values(FatalCase{"CtrlBackslash", SIGQUIT, true}, FatalCase{"Quit", SIGQUIT, false},
                      FatalCase{"Segv", SIGSEGV, false}, FatalCase{"Bus", SIGBUS, false},
                      FatalCase{"Fpe", SIGFPE, false}, FatalCase{"Ill", SIGILL, false},
                      FatalCase{"Abrt", SIGABRT, false}),
    [](const auto &p) { return std::string(p.param.name); });

// Out of curses mode there is no screen to leave: the terminal is left as it is.
TEST(Signals, FatalSignalOutOfCursesModeWritesNothingToTheTerminal) {
    Script script("print(\"ready\")\nwhile true { }\n");
    Screen s(in_shell(script, kNoCoreNorSanitizerHandler), kWide);
    ASSERT_TRUE(s.wait_for_text("ready"));
    ASSERT_EQ(kill(s.pid(), SIGSEGV), 0);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::killed_by(SIGSEGV));
    EXPECT_EQ(s.output().find('\x1b'), std::string::npos) << s.output();
    EXPECT_TRUE(s.termios_restored());
}

class EndOfInput : public ::testing::TestWithParam<const char *> {};

// Standard input at its end: the example's first read gives -1 and it ends.
TEST_P(EndOfInput, TheExampleEndsCleanly) {
    std::string example = std::string(TESTS_SOURCE_DIR "/../examples/") + GetParam() + ".ulx";
    Screen s({"/bin/sh", "-c", "exec '" ULEX_BIN_DIR "/ulex' '" + example + "' </dev/null"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.output();
    expect_terminal_given_back(s);
    EXPECT_EQ(s.output().find("warning"), std::string::npos) << s.output();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndOfInput,
                         ::testing::Values("hello", "colours", "keys", "mouse", "pad", "panels",
                                           "tour", "windows"),
                         [](const auto &p) { return std::string(p.param); });

} // namespace

// The screen harness against a plain ncurses program: what it draws, keys and mouse events it
// receives, how it ends, and waits that fail with the screen instead of hanging.
#include "screen.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using screen::Options;
using screen::Position;
using screen::Screen;

// The macro is a string literal, so the compiler joins the two parts into one path. The slash in
// it means the program is run from that place and not looked up in PATH.
const std::string fixture = ULEX_BIN_DIR "/screen_fixture";

// Screen cannot be copied or moved, so the object must be built in the return statement itself,
// directly in the caller's variable. Giving it a local name first and returning that would not
// compile.
Screen run(const std::string &mode, Options options = {}) {
    return Screen({fixture, mode}, std::move(options));
}

// Used instead of a bare find() so that a failing check prints both the needle and the whole text
// searched. An empty needle is found in every text.
testing::AssertionResult contains(std::string_view haystack, std::string_view needle) {
    if (haystack.find(needle) != std::string_view::npos) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "\"" << needle << "\" not in:\n" << haystack;
}

// Reads back what draw() in the fixture paints: the expected columns, colours and cursor position
// below mirror its calls and must change together with them.
TEST(ScreenRendering, TextAttributesAndColoursReadBack) {
    Screen s = run("draw");
    ASSERT_TRUE(s.wait_for_text("ready"));
    EXPECT_TRUE(s.alt_screen());
    EXPECT_FALSE(s.cursor_visible());
    EXPECT_EQ(s.cursor(), (Position{5, 10}));
    EXPECT_EQ(s.row_text(0), "plain bold reverse under redblue c256green");

    // An empty fg or bg stands for the terminal's default colour, which differs from palette index
    // 0.
    struct Case {
        int col;
        const char *chars;
        bool bold, reverse, underline;
        std::optional<int> fg, bg;
    };
    // Columns follow from the words on row 0: "plain " fills 0 to 5, "bold" 6 to 9, "reverse" 11
    // to 17, "under" 19 to 23, "redblue" 25 to 31, "c256" 33 to 36, and "green" starts at 37.
    // First letters, a last letter and the spaces between show that an attribute starts and stops
    // at the right cell. Colours 1, 4 and 2 are curses' red, blue and green; the -1 background of
    // pair 3 reads back as the default.
    const Case cases[] = {
        {0, "p", false, false, false, {}, {}},   {6, "b", true, false, false, {}, {}},
        {10, " ", false, false, false, {}, {}},  {11, "r", false, true, false, {}, {}},
        {19, "u", false, false, true, {}, {}},   {25, "r", false, false, false, 1, 4},
        {31, "e", false, false, false, 1, 4},    {32, " ", false, false, false, {}, {}},
        {33, "c", false, false, false, 196, 21}, {37, "g", false, false, false, 2, {}}};
    for (const auto &c : cases) {
        // The checks in the loop share their line numbers, so the trace is what tells which column
        // failed.
        SCOPED_TRACE("column " + std::to_string(c.col));
        screen::Cell cell = s.cell(0, c.col);
        EXPECT_EQ(cell.chars, c.chars);
        EXPECT_EQ(cell.width, 1);
        EXPECT_EQ(cell.bold, c.bold);
        EXPECT_EQ(cell.reverse, c.reverse);
        EXPECT_EQ(cell.underline, c.underline);
        EXPECT_EQ(cell.fg, c.fg);
        EXPECT_EQ(cell.bg, c.bg);
    }

    // "wide:" takes columns 0 to 4 and the next character is two cells wide: its text sits in cell
    // 5, while cell 6 is an empty second half of width 0. The accented letter is therefore at
    // column 7 and the x at 8.
    EXPECT_EQ(s.row_text(1), "wide:\xe6\xbc\xa2\xc3\xa9x");
    EXPECT_EQ(s.cell(1, 5).chars, "\xe6\xbc\xa2");
    EXPECT_EQ(s.cell(1, 5).width, 2);
    EXPECT_EQ(s.cell(1, 6).chars, "");
    EXPECT_EQ(s.cell(1, 6).width, 0);
    EXPECT_EQ(s.cell(1, 7).chars, "\xc3\xa9");
    EXPECT_EQ(s.cell(1, 8).chars, "x");
    EXPECT_EQ(s.row_text(2), "\u250c\u2500\u2510");
    // A cell never written reads as a space, unlike the empty string of a wide character's second
    // half.
    EXPECT_EQ(s.cell(4, 0).chars, " ");
    // Six cells from column 4 give five characters, since cell 6 adds nothing; the last is the
    // blank at column 9.
    EXPECT_EQ(s.chars(1, 4, 6), ":\xe6\xbc\xa2\xc3\xa9x ") << "blanks kept, a wide character once";
    // Columns 78 to 80 would be needed, and the last one is 79.
    EXPECT_THROW(s.chars(1, 78, 3), std::out_of_range);
    EXPECT_TRUE(s.text().starts_with(s.row_text(0) + "\n" + s.row_text(1) + "\n"));
    // The frame pads by cells, not bytes: the row's text covers 5 + 2 + 1 + 1 = 9 cells, which
    // leaves 71 of the 80 blank.
    EXPECT_TRUE(contains(s.dump(), "   1|wide:\xe6\xbc\xa2\xc3\xa9x" + std::string(71, ' ') + "|"));
}

// Each case is the curses key code in decimal and its keyname(), as the fixture prints them. Enter
// sends a carriage return but arrives as a newline, hence 10 and ^J.
TEST(ScreenInput, TypedKeysReachTheProgram) {
    Screen s = run("keys");
    ASSERT_TRUE(s.wait_for_text("ready"));
    namespace k = screen::keys;
    // "a" twice: the counter on the row tells the second key from the first.
    const std::pair<std::string_view, const char *> cases[] = {
        {k::up, "259 KEY_UP"},
        {k::down, "258 KEY_DOWN"},
        {k::left, "260 KEY_LEFT"},
        {k::right, "261 KEY_RIGHT"},
        {k::home, "262 KEY_HOME"},
        {k::end, "360 KEY_END"},
        {k::insert, "331 KEY_IC"},
        {k::del, "330 KEY_DC"},
        {k::page_up, "339 KEY_PPAGE"},
        {k::page_down, "338 KEY_NPAGE"},
        {k::f1, "265 KEY_F(1)"},
        {k::f2, "266 KEY_F(2)"},
        {k::f3, "267 KEY_F(3)"},
        {k::f4, "268 KEY_F(4)"},
        {k::f5, "269 KEY_F(5)"},
        {k::f6, "270 KEY_F(6)"},
        {k::f7, "271 KEY_F(7)"},
        {k::f8, "272 KEY_F(8)"},
        {k::f9, "273 KEY_F(9)"},
        {k::f10, "274 KEY_F(10)"},
        {k::f11, "275 KEY_F(11)"},
        {k::f12, "276 KEY_F(12)"},
        {k::backspace, "263 KEY_BACKSPACE"},
        {k::enter, "10 ^J"},
        {"a", "97 a"},
        {"a", "97 a"},
    };
    // Counts in step with the fixture, which numbers its keys from 1: the first case expects "1:
    // 259 KEY_UP", the last "26: 97 a". One lost or split key shifts the numbers and fails the
    // next wait.
    int n = 0;
    for (const auto &[bytes, shown] : cases) {
        s.send(bytes);
        ASSERT_TRUE(s.wait_for_row(1, std::to_string(++n) + ": " + shown));
    }
    // The fixture leaves its loop on q and calls endwin, so the exit code is 0.
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
}

// The fixture sets mouseinterval(0), so a press and a release sent apart, with a wait between
// them, are reported as two events.
TEST(ScreenInput, MouseEventsReachTheProgramAtTheirCell) {
    Screen s = run("mouse");
    ASSERT_TRUE(s.wait_for_text("ready"));
    using namespace screen::mouse;
    // Positions are x then y, the order the fixture prints. With the default 24 by 80 screen, (79,
    // 23) is the bottom-right cell. Modifiers are added to the button: left + ctrl is 0 + 16.
    const std::pair<std::string, const char *> cases[] = {
        {screen::mouse_press(12, 7), "mouse 12 7 left-pressed"},
        {screen::mouse_release(12, 7), "mouse 12 7 left-released"},
        {screen::mouse_press(79, 23, right), "mouse 79 23 right-pressed"},
        {screen::mouse_release(79, 23, right), "mouse 79 23 right-released"},
        {screen::mouse_press(0, 0, left + ctrl), "mouse 0 0 left-pressed+ctrl"},
        {screen::mouse_release(0, 0, left + ctrl), "mouse 0 0 left-released+ctrl"},
        {screen::mouse_press(3, 4, wheel_up), "mouse 3 4 wheel-up"},
        // A press and its release in one read merge into a click.
        {screen::mouse_press(5, 6) + screen::mouse_release(5, 6), "mouse 5 6 left-clicked"},
    };
    int n = 0;
    for (const auto &[bytes, shown] : cases) {
        s.send(bytes);
        ASSERT_TRUE(s.wait_for_row(1, std::to_string(++n) + ": " + shown));
    }
    EXPECT_THROW(screen::mouse_press(-1, 0), std::invalid_argument);
}

// ncurses writes one update in several writes, a line or less each, and the fixture's mark
// comes in the last: a wait for the size line alone can end before the mark is on the screen.
testing::AssertionResult drawn_for(Screen &s, int rows, int cols, int resizes) {
    // Must match the fixture's format to the letter, "1 resizes" included. The counter in it keeps
    // an earlier drawing from passing for the new one.
    std::string size = "size " + std::to_string(rows) + "x" + std::to_string(cols) + " after " +
                       std::to_string(resizes) + " resizes";
    // The lambda holds references to locals and parameters, which is enough because it is only
    // called while wait_until runs. The emulated screen must already have the new size: cell()
    // throws for a position outside it. For 10x30 the mark is looked for at (9, 28).
    return s.wait_until(
        [&] {
            return s.row_text(0).find(size) != std::string::npos &&
                   s.cell(rows - 1, cols - 2).chars == "#";
        },
        "row 0 to say \"" + size + "\" and the mark at (" + std::to_string(rows - 1) + ", " +
            std::to_string(cols - 2) + ")");
}

// Shrinks and then grows the terminal, waiting for the drawing after each step. Without those
// waits two size changes could reach the program as one, and its count of resizes would fall
// behind.
TEST(ScreenResize, TheProgramSeesTheNewSizeAndTheScreenFollows) {
    Screen s = run("size", {.rows = 24, .cols = 80});
    ASSERT_TRUE(drawn_for(s, 24, 80, 0));
    s.resize(10, 30);
    // The emulated screen has its new size as soon as resize() returns; only the program's drawing
    // has to be waited for.
    EXPECT_EQ(s.rows(), 10);
    EXPECT_EQ(s.cols(), 30);
    ASSERT_TRUE(drawn_for(s, 10, 30, 1));
    s.resize(40, 100);
    ASSERT_TRUE(drawn_for(s, 40, 100, 2));
    EXPECT_EQ(s.text().find("size 10x30"), std::string::npos) << "the old size line is gone";
    // The rejected size leaves the program running, as the q after it shows.
    EXPECT_THROW(s.resize(0, 10), std::invalid_argument);
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
}

TEST(ScreenExit, EndwinLeavesTheAlternateScreenAndRestoresModes) {
    Screen s = run("draw");
    ASSERT_TRUE(s.wait_for_text("ready"));
    // The modes can only be compared once the program has ended, so the answer before that is a
    // failure that says why.
    EXPECT_TRUE(contains(std::string(s.termios_restored().message()), "still running"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.cursor_visible());
    // The word was drawn on the alternate screen; after endwin the normal one shows again, where
    // it was never written.
    EXPECT_EQ(s.text().find("ready"), std::string::npos);
    EXPECT_TRUE(s.termios_restored());
}

TEST(ScreenExit, ProgramEndingWithoutEndwinLeavesModesChanged) {
    Screen s = run("leave");
    ASSERT_TRUE(s.wait_for_text("ready"));
    // Any key will do: the fixture reads one and returns 3 without endwin.
    s.send("x");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(3));
    EXPECT_TRUE(s.alt_screen());
    testing::AssertionResult restored = s.termios_restored();
    EXPECT_FALSE(restored);
    std::string message = restored.message();
    // cbreak and noecho turn off ICANON and ECHO, and raw turns off ISIG. The fixture then changes
    // the interrupt character from 3, Ctrl-C, to 7.
    for (const char *flag :
         {"ICANON off", "ECHO off", "ISIG off", "ICRNL off", "c_cc[VINTR] 3 now 7"})
        EXPECT_TRUE(contains(message, flag));
}

// The pause mode never starts curses, so the terminal keeps its cooked modes and turns the byte
// into SIGINT. Waiting for "ready" first makes sure the fixture itself is running when the signal
// comes.
TEST(ScreenExit, CtrlCInterruptsTheProgram) {
    Screen s = run("pause");
    ASSERT_TRUE(s.wait_for_text("ready"));
    s.send(screen::keys::ctrl_c);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::killed_by(SIGINT));
}

TEST(ScreenExit, ExitCodeAndStandardErrorOfAProgramThatFails) {
    Screen s = run("fail");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(7));
    // Checked twice: output() holds the raw bytes, row_text() what the emulated terminal made of
    // them.
    EXPECT_TRUE(contains(s.output(), "warning: from the fixture"));
    EXPECT_TRUE(contains(s.row_text(0), "warning: from the fixture"));
}

TEST(ScreenExit, ProgramThatCannotStartExits127WithAMessage) {
    struct Case {
        std::vector<std::string> argv;
        Options options;
        const char *message;
    };
    // Neither failure throws from the constructor: both show up as a program that ends with 127
    // and leaves its message on the terminal. In the second case the program exists and only its
    // directory does not.
    const Case cases[] = {
        {{"/nonexistent/program"}, {}, "screen: cannot run /nonexistent/program: No such file"},
        {{fixture, "fail"},
         {.cwd = "/nonexistent/dir"},
         "screen: cannot change to directory /nonexistent/dir: No such file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.message);
        Screen s(c.argv, c.options);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_status(), screen::exited(127));
        EXPECT_TRUE(contains(s.output(), c.message));
    }
}

TEST(ScreenWaits, FailedWaitsReturnFalseWithTheScreen) {
    Screen s = run("draw");
    ASSERT_TRUE(s.wait_for_text("ready"));
    // The waits run here, one after the other, while the array is built; the loop only inspects
    // their results. "ready" is on row 3, so waiting for it on row 0 must fail. The program keeps
    // running, so each wait uses up its 50 ms.
    const std::pair<testing::AssertionResult, const char *> cases[] = {
        {s.wait_for_text("absent", 50ms), "timed out after 50 ms waiting for text \"absent\""},
        {s.wait_for_row(0, "ready", 50ms), "waiting for row 0 to contain \"ready\""},
        {s.wait_until([] { return false; }, "a miracle", 50ms), "waiting for a miracle"},
        {s.wait_exit(50ms), "waiting for the program to end"},
    };
    for (const auto &[result, message] : cases) {
        SCOPED_TRACE(message);
        EXPECT_FALSE(result);
        EXPECT_TRUE(contains(result.message(), message));
        EXPECT_TRUE(contains(result.message(), "   0|plain bold reverse"));
        // The row number takes four columns, so the border starts after four spaces and has one
        // dash for each of the 80 columns.
        EXPECT_TRUE(contains(result.message(), "    +" + std::string(80, '-') + "+"));
        EXPECT_TRUE(contains(result.message(), "cursor (5, 10) hidden, alternate screen"));
    }
    // Rows go from 0 to 23. A row outside the screen throws, so that a mistake in a test does not
    // look like a timeout.
    EXPECT_THROW(s.wait_for_row(24, "x", 50ms), std::out_of_range);
}

TEST(ScreenWaits, WaitEndsWhenTheProgramEndsWithoutTheText) {
    Screen s = run("fail");
    // Far longer than the test may take: the wait must give up when the program ends.
    testing::AssertionResult result = s.wait_for_text("never shown", 600s);
    EXPECT_FALSE(result);
    EXPECT_TRUE(
        contains(result.message(), "the program exited with code 7 before text \"never shown\""));
}

TEST(ScreenWaits, SilentProgramTimesOutAndIsKilled) {
    // Declared outside the block so that it outlives the Screen, whose destructor is what this
    // test is about.
    pid_t pid;
    {
        Screen s = run("silent");
        pid = s.pid();
        EXPECT_FALSE(s.wait_for_text("anything", 100ms));
        EXPECT_TRUE(s.output().empty());
    }
    // Signal 0 sends nothing and only asks whether the process exists. A killed but unreaped
    // process would still be found, so ESRCH proves the destructor did both.
    EXPECT_EQ(kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
}

// Whether the process has gone: reaped, or a zombie its new parent has yet to reap.
bool gone(pid_t pid) {
    // The file starts with the pid, the name in parentheses and the state, as in "123 (sleep) S".
    // Reading by words needs a name without spaces, which holds for the sleep processes checked
    // here. When the file is missing the reads fail, and that counts as gone.
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string field, name, state;
    return !(stat >> field >> name >> state) || state == "Z";
}

TEST(ScreenExit, TheProgramsEndEndsItsGroupAndLetsTheTerminalGo) {
    // Both children hold the terminal open: one stays in the program's process group (deaf to
    // the hang-up its end sends there), one leaves it with setsid.
    // Named after this process: another run of the suite may share the temporary folder.
    std::string pids = testing::TempDir() + "screen_exit_pids." + std::to_string(getpid());
    // An ignored signal stays ignored across exec, so the first sleep survives the hang-up. exec
    // also keeps the subshell's pid, which makes $! the pid of the sleep itself. The first echo
    // creates the file and the second appends, so the grouped child's pid comes first.
    Screen s({"sh", "-c",
              "(trap '' HUP; exec sleep 30) & echo $! >" + pids + "; setsid sleep 30 & echo $! >>" +
                  pids + "; echo bye; exit 4"});
    // The limit is far below the 30 seconds of the sleeps: a wait that lasted until the terminal
    // was closed would fail here.
    ASSERT_TRUE(s.wait_exit(2s));
    EXPECT_EQ(s.exit_status(), screen::exited(4));
    EXPECT_TRUE(contains(s.text(), "bye"));
    // A wait after the end ends with it, whoever still holds the terminal.
    testing::AssertionResult after = s.wait_for_text("absent", 3s);
    EXPECT_TRUE(contains(after.message(), "the program exited with code 4 before"));
    // The order matches the script's two echo commands.
    pid_t grouped = 0, apart = 0;
    std::ifstream(pids) >> grouped >> apart;
    // These checks must come before the kills below: a pid left at 0 would make kill() signal the
    // test's own process group.
    ASSERT_GT(grouped, 0);
    ASSERT_GT(apart, 0);
    // The group's end is not immediate, so the child's state is polled for up to two seconds.
    auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!gone(grouped) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(gone(grouped));
    // Cleans up whatever the checks found, which is why the one above is an EXPECT and not an
    // ASSERT. The child that left the group would otherwise sleep on.
    kill(grouped, SIGKILL);
    kill(apart, SIGKILL);
    std::remove(pids.c_str());
}

TEST(ScreenWaits, KeepsReadingWhileTheProgramRepaints) {
    Screen s = run("flood");
    ASSERT_TRUE(s.wait_for_text("done 200 frames"));
    // A pty buffers about 16 KiB: the program could not have got this far without our reads.
    EXPECT_GT(s.output().size(), 256u << 10);
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
}

// Sets variables in the test's own environment for one test and restores them afterwards.
class PollutedEnvironment {
  public:
    // Each old value is copied before setenv, which may invalidate the pointer from getenv. The
    // map holds a name once only; a repeated name would have its polluted value saved as the old
    // one.
    explicit PollutedEnvironment(std::map<std::string, std::string> vars) {
        for (const auto &[name, value] : vars) {
            const char *old = getenv(name.c_str());
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            setenv(name.c_str(), value.c_str(), 1);
        }
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests in the process see the
    // old environment.
    ~PollutedEnvironment() {
        for (const auto &[name, old] : saved_)
            old ? setenv(name.c_str(), old->c_str(), 1) : unsetenv(name.c_str());
    }

  private:
    // nullopt marks a variable that was not set, so that it is removed again and not left as an
    // empty string.
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST(ScreenStart, EnvironmentIsCleanedAndOptionsApplied) {
    // Has to come before the Screens below, whose programs start from the test's environment.
    // SCREEN_TEST_KEPT shows that the cleaning leaves other variables alone.
    PollutedEnvironment polluted({{"LANG", "fr_FR.UTF-8"},
                                  {"LC_CTYPE", "fr_FR.UTF-8"},
                                  {"LINES", "5"},
                                  {"COLUMNS", "9"},
                                  {"ESCDELAY", "900"},
                                  {"TERM", "vt100"},
                                  {"TERMINFO", "/nowhere"},
                                  {"TERMCAP", "x"},
                                  {"NCURSES_NO_UTF8_ACS", "1"},
                                  {"SCREEN_TEST_KEPT", "kept"}});
    struct Case {
        const char *name;
        Options options;
        std::vector<std::string> lines;
    };
    // The second case sets LINES to 3 and still expects "size 10x40": the fixture asks the
    // terminal for its size and does not look at the variable.
    const Case cases[] = {
        {"defaults",
         {},
         {"TERM=xterm-256color", "LC_ALL=C.UTF-8", "LANG unset", "LC_CTYPE unset", "LINES unset",
          "COLUMNS unset", "ESCDELAY unset", "TERMINFO unset", "TERMCAP unset",
          "NCURSES_NO_UTF8_ACS unset", "SCREEN_TEST_KEPT=kept", "size 24x80"}},
        {"options",
         {.rows = 10,
          .cols = 40,
          .env = {{"ESCDELAY", "25"}, {"TERM", "xterm"}, {"LINES", "3"}},
          .unset = {"LC_ALL", "SCREEN_TEST_KEPT"},
          .cwd = "/tmp"},
         {"TERM=xterm", "LC_ALL unset", "LINES=3", "ESCDELAY=25", "SCREEN_TEST_KEPT unset",
          "size 10x40", "cwd /tmp"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Screen s({fixture, "env", "TERM", "LC_ALL", "LANG", "LC_CTYPE", "LINES", "COLUMNS",
                  "ESCDELAY", "TERMINFO", "TERMCAP", "NCURSES_NO_UTF8_ACS", "SCREEN_TEST_KEPT"},
                 c.options);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_EQ(s.rows(), c.options.rows);
        EXPECT_EQ(s.cols(), c.options.cols);
        // The terminal turns each newline into "\r\n". Including it anchors the end of the line:
        // without it "TERM=xterm" would also be found in "TERM=xterm-256color".
        for (const auto &line : c.lines) EXPECT_TRUE(contains(s.output(), line + "\r\n"));
    }
}

TEST(ScreenStart, BadArgumentsAreRejected) {
    EXPECT_THROW(Screen({}), std::invalid_argument);
    EXPECT_THROW(Screen({fixture, "silent"}, {.rows = 0}), std::invalid_argument);
    EXPECT_THROW(Screen({fixture, "silent"}, {.cols = 100000}), std::invalid_argument);

    // The silent program writes nothing, so the bounds can be checked on a blank screen without
    // waiting.
    Screen s({fixture, "silent"}, {.rows = 10, .cols = 40});
    EXPECT_NO_THROW(s.row_text(9));
    EXPECT_THROW(s.row_text(10), std::out_of_range);
    EXPECT_THROW(s.row_text(-1), std::out_of_range);
    EXPECT_THROW(s.cell(0, 40), std::out_of_range);
    // Ten blank rows are trimmed to empty strings and joined by nine newlines.
    EXPECT_EQ(s.text(), std::string(9, '\n'));
}

} // namespace

// Entering and leaving curses mode on an emulated terminal: the typical run's
// first steps, attributes, isendwin, a read that does not wait, the narrowing
// of single-integer arguments, the terminal restored however the run ends,
// and a terminal that cannot be set up.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"
#include "tests/support/guard_text.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

namespace {

using screen::Screen;
using screen_tests::Script;

// vitrel_init(1, 2, 3) has to give null and still start curses mode, which the alt_screen() check
// shows. The script draws a row after each key, so the test waits for that row before it sends the
// next. The last vitrel_getch() holds the screen until "x" lets vitrel_end() run.
TEST(Startup, TypicalRunReadsTypedAndArrowKeysAndRestoresTheTerminal) {
    Script script(R"(
let r = vitrel_init(1, 2, 3)
vitrel_noecho()
vitrel_mvaddstr(2, 3, "ready")
vitrel_refresh()
let k = vitrel_getch()
vitrel_mvaddstr(3, 3, "key " .. str(k))
vitrel_refresh()
k = vitrel_getch()
vitrel_mvaddstr(4, 3, "up " .. str(k == VITREL_KEY_UP))
vitrel_refresh()
vitrel_getch()
let e = vitrel_end()
print("init gave " .. kind(r) .. ", end gave " .. str(e))
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(2, "   ready"));
    EXPECT_TRUE(s.alt_screen());
    s.send("a");
    ASSERT_TRUE(s.wait_for_row(3, "key 97"));
    // The script never turns the keypad on itself, so "up true" appears only if the arrow's escape
    // sequence is already decoded into one key code.
    s.send(screen::keys::up);
    ASSERT_TRUE(s.wait_for_row(4, "up true"));
    s.send("x");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_NE(s.output().find("init gave null, end gave 0"), std::string::npos) << s.output();
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
}

// Bold and reverse are taken off before underline goes on, and attrset(VITREL_A_NORMAL) then
// clears what is left, so an attribute that leaks from one step shows up in a later cell.
TEST(Startup, AttributesShowOnTheScreen) {
    Script script(R"(
vitrel_init()
vitrel_attron(VITREL_A_BOLD | VITREL_A_REVERSE)
vitrel_mvaddstr(0, 0, "BR")
vitrel_attroff(VITREL_A_BOLD | VITREL_A_REVERSE)
vitrel_attron(VITREL_A_UNDERLINE)
vitrel_addstr("U")
vitrel_attrset(VITREL_A_NORMAL)
vitrel_addstr("N")
vitrel_refresh()
vitrel_getch()
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "BRUN"));
    // Column 1 is the R of "BR", the last character written with both attributes; U and N follow
    // in columns 2 and 3.
    screen::Cell br = s.cell(0, 1), u = s.cell(0, 2), n = s.cell(0, 3);
    EXPECT_TRUE(br.bold && br.reverse && !br.underline);
    EXPECT_TRUE(u.underline && !u.bold && !u.reverse);
    EXPECT_FALSE(n.bold || n.reverse || n.underline);
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
}

// No key is sent, so timeout(0) has to make vitrel_getch() return -1 at once. The first
// vitrel_refresh() after vitrel_end() goes back into curses mode, which is why isendwin reads 0,
// 1, 0 and why the script ends curses mode a second time.
TEST(Startup, IsendwinAndAReadThatDoesNotWait) {
    Script script(R"(
vitrel_init()
let during = vitrel_isendwin()
vitrel_timeout(0)
let key = vitrel_getch()
vitrel_end()
let after = vitrel_isendwin()
vitrel_refresh()
let again = vitrel_isendwin()
let guard = vitrel_refresh()
vitrel_end()
print("isendwin " .. str(during) .. " " .. str(after) .. " " .. str(again) .. " key " .. str(key) .. " refresh " .. str(guard))
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.output();
    EXPECT_NE(s.output().find("isendwin 0 1 0 key -1 refresh 0"), std::string::npos) << s.output();
}

// Each case prints NAME=RESULT; where the effect is on the screen the test
// also reads the cells. Only the low bits of an argument reach curses: 32 for
// int and chtype, 16 for short, 8 for bool.
TEST(Startup, SingleIntegerArgumentsKeepTheirLowBits) {
    // Adding big leaves the low 32 bits alone: big + 65 is still "A", and big + 120 comes back
    // from vitrel_getch() as 120. The results take one row each from row 2. The successful
    // halfdelay(big + 1) leaves half-delay mode on, and vitrel_nocbreak() turns it off; otherwise
    // the closing vitrel_getch() would give up after a tenth of a second instead of holding the
    // screen for the checks.
    Script script(R"(
let big = 1 << 32
vitrel_init()
vitrel_noecho()
let r = []
vitrel_move(0, 0)
r["addch"] = vitrel_addch(big + 65)
vitrel_attron(big + VITREL_A_BOLD)
r["attron"] = vitrel_addch(66)
vitrel_attroff(VITREL_A_BOLD)
vitrel_move(0, 2)
r["insch"] = vitrel_insch(big + 67)
r["ungetch"] = vitrel_ungetch(big + 120)
r["getch"] = vitrel_getch()
r["has_key"] = vitrel_has_key(big + VITREL_KEY_UP)
r["curs_set"] = vitrel_curs_set(big + 0)
r["curs_set_back"] = vitrel_curs_set(1)
r["curs_set_3"] = vitrel_curs_set(3)
r["halfdelay_0"] = vitrel_halfdelay(0)
r["halfdelay_256"] = vitrel_halfdelay(256)
r["halfdelay_big1"] = vitrel_halfdelay(big + 1)
r["napms_neg"] = vitrel_napms(-1)
r["delay_output_neg"] = vitrel_delay_output(-5)
r["bkgdset"] = kind(vitrel_bkgdset(32))
r["timeout"] = kind(vitrel_timeout(-1))
r["use_env"] = kind(vitrel_use_env(257))
vitrel_nocbreak()
vitrel_cbreak()
let line = 2
for k, v in r {
    vitrel_mvaddstr(line, 0, k .. "=" .. str(v))
    line = line + 1
}
vitrel_mvaddstr(line, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_text("done"));
    struct Case {
        const char *line;
    } cases[] = {
        {"addch=0"},          {"attron=0"},
        {"insch=0"},          {"ungetch=0"},
        {"getch=120"},        {"has_key=1"},
        {"curs_set=1"},       {"curs_set_back=0"},
        {"curs_set_3=-1"},    {"halfdelay_0=-1"},
        {"halfdelay_256=-1"}, {"halfdelay_big1=0"},
        {"napms_neg=-1"},     {"delay_output_neg=-1"},
        {"bkgdset=null"},     {"timeout=null"},
        {"use_env=null"},
    };
    std::string text = s.text();
    // The newlines on both sides make each case match a whole row; without them "has_key=1" would
    // also accept "has_key=10".
    for (const Case &c : cases)
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << c.line << "\n"
                                                                                   << s.dump();
    // Row 0 is built by three calls: addch puts A, addch puts B while bold is on, and insch puts C
    // after bold is off. Bold on B alone therefore comes from the attron call.
    EXPECT_EQ(s.row_text(0), "ABC");
    EXPECT_FALSE(s.cell(0, 0).bold);
    EXPECT_TRUE(s.cell(0, 1).bold) << "attron with 2^32 + A_BOLD sets bold";
    EXPECT_FALSE(s.cell(0, 2).bold);
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
}

// The bool and short rules: use_env and slk_init take effect only before
// vitrel_init, and run without the guard so they can; use_env and keyok's flag
// keep the low 8 bits (256 is false, 257 true), slk_color the low 16 (65539 is
// pair 3, 65535 is -1).
TEST(Startup, BoolAndShortArgumentsKeepTheirLowBits) {
    // One script serves both cases, with the use_env argument taken from ARGV[0]. While F1 is off,
    // its first byte is read as 27 and vitrel_flushinp() drops the rest, which the second
    // vitrel_getch() would otherwise return in place of 265.
    Script script(R"(
vitrel_use_env(int(ARGV[0]))
vitrel_slk_init(0)
vitrel_init()
vitrel_noecho()
vitrel_start_color()
vitrel_init_pair(3, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
vitrel_getmaxyx(STDSCR, rows, cols)
vitrel_mvaddstr(0, 0, "size " .. str(rows) .. "x" .. str(cols))
vitrel_mvaddstr(1, 0, "slk_color " .. str(vitrel_slk_color(65539)) .. " " .. str(vitrel_slk_color(65535)))
vitrel_keyok(VITREL_KEY_F1, 256)
vitrel_mvaddstr(2, 0, "ready")
vitrel_refresh()
let first = vitrel_getch()
vitrel_flushinp()
vitrel_keyok(VITREL_KEY_F1, 257)
vitrel_mvaddstr(3, 0, "first " .. str(first) .. ", again")
vitrel_refresh()
let second = vitrel_getch()
vitrel_mvaddstr(4, 0, "second " .. str(second))
vitrel_refresh()
vitrel_getch()
)");
    struct Case {
        // 256 has zero low bits, so the environment is ignored and the 24x80 terminal loses one
        // row to the labels: 23x80. 257 keeps a 1, so LINES and COLUMNS count, and 10x30 becomes
        // 9x30.
        const char *use_env;
        const char *size; // LINES=10 and COLUMNS=30 are in the environment
    } cases[] = {{"256", "size 23x80"}, {"257", "size 9x30"}};
    for (const Case &c : cases) {
        std::vector<std::string> argv = script.argv();
        argv.push_back(c.use_env);
        Screen s(argv, {.env = {{"LINES", "10"}, {"COLUMNS", "30"}}});
        ASSERT_TRUE(s.wait_for_row(2, "ready"));
        EXPECT_EQ(s.row_text(0), c.size) << "use_env(" << c.use_env << "); a soft-label line";
        EXPECT_EQ(s.row_text(1), "slk_color 0 -1");
        s.send(screen::keys::f1);
        // The script flushes and turns F1 on before it draws this row, so an F1 sent after the
        // wait can be neither flushed nor read as separate bytes.
        ASSERT_TRUE(s.wait_for_row(3, "first 27, again")) << "F1 off: its bytes arrive alone";
        s.send(screen::keys::f1);
        ASSERT_TRUE(s.wait_for_row(4, "second 265")) << "F1 on again";
        s.send("q");
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(script.log(), "");
    }
}

struct Ending {
    const char *name;
    const char *script;
    const char *key; // sent once the script is ready
    screen::ExitStatus status;
    // Looked for in the terminal output and the log together, since print() writes to the one and
    // diagnostics go to the other.
    const char *message;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name instead of the
// struct's bytes.
void PrintTo(const Ending &e, std::ostream *out) { *out << e.name; }

class TerminalRestored : public ::testing::TestWithParam<Ending> {};

// None of the scripts calls vitrel_end(), so giving the terminal back is left to ulex on every
// path.
TEST_P(TerminalRestored, AfterTheRunEnds) {
    const Ending &e = GetParam();
    Script script(e.script);
    Screen s(script.argv());
    // The scripts do not refresh either: "ready" is drawn by the refresh that vitrel_getch() does
    // itself, so seeing it means the script has reached its read.
    ASSERT_TRUE(s.wait_for_text("ready"));
    s.send(e.key);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), e.status) << s.output();
    std::string said = s.output() + script.log();
    EXPECT_NE(said.find(e.message), std::string::npos) << said;
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
}

// The last two cases type byte 3, which the terminal turns into SIGINT. In the final one the read
// is the script's last statement, so the interrupt must be reported with no later statement to
// notice it.
INSTANTIATE_TEST_SUITE_P(
    Startup, TerminalRestored,
    ::testing::Values(
        Ending{"NormalEndWithoutVitrelEnd",
               "vitrel_init()\nvitrel_addstr(\"ready\")\nvitrel_getch()\nprint(\"bye\")\n", "x",
               screen::exited(0), "bye"},
        Ending{"ScriptErrorInCursesMode",
               "vitrel_init()\nvitrel_addstr(\"ready\")\nvitrel_getch()\nprint(no_such_name)\n",
               "x", screen::exited(1), "error:"},
        Ending{"ExitInCursesMode",
               "vitrel_init()\nvitrel_addstr(\"ready\")\nvitrel_getch()\nprint(\"leaving\")\nexit("
               "3)\n",
               "x", screen::exited(3), "leaving"},
        Ending{"InterruptedWithCtrlC",
               "vitrel_init()\nvitrel_addstr(\"ready\")\nwhile true { vitrel_getch() }\n", "\x03",
               screen::killed_by(SIGINT), "interrupted"},
        Ending{"InterruptedInTheLastCall",
               "vitrel_init()\nvitrel_addstr(\"ready\")\nvitrel_getch()\n", "\x03",
               screen::killed_by(SIGINT), "script.ulx:3: error: interrupted"}),
    [](const auto &test) { return std::string(test.param.name); });

struct BadTerminal {
    const char *name;
    screen::Options options;
    // The text expected right after "vitrel_init(): " in the log, up to the end of the line.
    const char *why;
};

void PrintTo(const BadTerminal &b, std::ostream *out) { *out << b.name; }

class TerminalCannotBeSetUp : public ::testing::TestWithParam<BadTerminal> {};

// A failed vitrel_init() gives null, the guarded vitrel_refresh() gives false, and the script
// still runs to its end with status 0.
TEST_P(TerminalCannotBeSetUp, InitWarnsOnceAndTheGuardStaysShut) {
    Script script(R"(
dump(vitrel_init())
dump(vitrel_refresh())
print("still running")
)");
    Screen s(script.argv(), GetParam().options);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.output();
    // The terminal turns each "\n" into "\r\n"; the log is a file and keeps plain "\n".
    EXPECT_NE(s.output().find("null\r\nbool(false)\r\nstill running"), std::string::npos)
        << s.output();
    std::string log = script.log();
    std::string init_warning = std::string("vitrel_init(): ") + GetParam().why + "\n";
    std::string guard_warning = "vitrel_refresh(): " + std::string(support::kGuardText) + "\n";
    EXPECT_EQ(log, script.path("script.ulx") + ":2: warning: " + init_warning +
                       script.path("script.ulx") + ":3: warning: " + guard_warning);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, TerminalCannotBeSetUp,
    ::testing::Values(BadTerminal{"TermUnset",
                                  {.unset = {"TERM"}},
                                  "cannot initialize the "
                                  "terminal: TERM is not set"},
                      BadTerminal{"TermUnknown",
                                  {.env = {{"TERM", "no-such-terminal"}}},
                                  "cannot initialize the terminal: unknown terminal type "
                                  "\"no-such-terminal\""},
                      BadTerminal{"HardCopy",
                                  {.env = {{"TERM", "lpr"}}},
                                  "cannot initialize the terminal: \"lpr\" is a hard-copy "
                                  "terminal"}),
    [](const auto &test) { return std::string(test.param.name); });

} // namespace

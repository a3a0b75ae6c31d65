// Leaving curses mode as a person sees it from the shell: whatever the script
// did after its first vitrel_end (entering again, or a mode routine that puts
// program modes back), the shell gets its own modes back and the lines
// printed after vitrel_end stay where they are; the bytes the module's
// functions make the terminal receive arrive in the order of the calls; and
// what a script holds when it ends goes without leaving anything behind.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using screen::Screen;
using screen_tests::Script;

struct ModesCase {
    const char *name;
    const char *after_first_end; // the script's lines after init; end; print("printed")
    int status;
};

void PrintTo(const ModesCase &c, std::ostream *out) { *out << c.name; }

class ShellModes : public ::testing::TestWithParam<ModesCase> {};

// Run from a shell that prints a prompt after the script: the prompt comes
// below the printed line, and the terminal's modes are the shell's again.
TEST_P(ShellModes, AreBackAfterTheRun) {
    const ModesCase &c = GetParam();
    Script script(std::string("vitrel_init(); vitrel_mvaddstr(0, 0, \"drawn\"); vitrel_refresh()\n"
                              "vitrel_end(); print(\"printed\")\n") +
                  c.after_first_end + "\n");
    Screen s({"/bin/sh", "-c", script.command() + "; echo \"status $?\"; echo PROMPT"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
    std::string text = s.text();
    size_t printed = text.find("printed\n");
    size_t status = text.find("status " + std::to_string(c.status) + "\n");
    size_t prompt = text.find("\nPROMPT");
    EXPECT_NE(printed, std::string::npos) << s.dump();
    EXPECT_TRUE(printed < status && status < prompt) << "no staircase, nothing overwritten\n"
                                                     << s.dump();
    EXPECT_EQ(text.find("drawn"), std::string::npos) << s.dump();
}

INSTANTIATE_TEST_SUITE_P(
    LeavingCurses, ShellModes,
    ::testing::Values(ModesCase{"EnteredAgainAndEnded",
                                "vitrel_init(); vitrel_addstr(\"again\"); vitrel_end()", 0},
                      ModesCase{"EnteredAgainAtTheEnd", "vitrel_init()", 0},
                      ModesCase{"Cbreak", "vitrel_cbreak()", 0},
                      ModesCase{"Raw", "vitrel_raw()", 0},
                      ModesCase{"Halfdelay", "vitrel_halfdelay(5)", 0},
                      ModesCase{"ResetProgMode", "vitrel_reset_prog_mode()", 0},
                      ModesCase{"ARuntimeErrorAfterEnteringAgain",
                                "vitrel_init(); let n = 0; print(1 / n)", 1},
                      ModesCase{"EndedTwice", "vitrel_end(); print(\"second \", vitrel_end())", 0}),
    [](const auto &p) { return std::string(p.param.name); });

// With standard output redirected, ncurses writes to the terminal on standard
// error and sets its modes there: a mode routine after vitrel_end puts program
// modes back on it, and vitrel_end or the shut-down gives the shell's back.
TEST(ShellModesRedirected, AreBackWhenStandardOutputIsAFile) {
    for (auto [ending, printed] :
         {std::pair{"print(\"ended \" .. vitrel_end())", "ended 0\n"},
          std::pair{"print(\"left to the shut-down\")", "left to the shut-down\n"}}) {
        SCOPED_TRACE(ending);
        Script script(
            std::string("vitrel_init(); vitrel_end(); vitrel_cbreak(); vitrel_noecho()\n") +
            ending + "\n");
        Screen s({"/bin/sh", "-c",
                  script.command() + " > '" + script.path("out") + "'; echo \"status $?\""});
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_TRUE(s.termios_restored());
        EXPECT_NE(s.text().find("status 0"), std::string::npos) << s.dump();
        std::string out = support::file_text(script.path("out"));
        EXPECT_NE(out.find(printed), std::string::npos) << out;
        EXPECT_EQ(script.log(), "");
    }
}

// mvcur, vidattr and putp write through another stream inside ncurses than
// the rest: their bytes must still reach the terminal before endwin's, on the
// screen they were meant for, and print after vitrel_end below all of them.
TEST(ByteOrder, EveryFunctionsBytesArriveInCallOrder) {
    Script script("vitrel_init(); vitrel_mvaddstr(0, 0, \"drawn\"); vitrel_refresh()\n"
                  "vitrel_mvcur(0, 0, 10, 10)\n"
                  "vitrel_vidattr(VITREL_A_BOLD)\n"
                  "vitrel_putp(\"[PUTP]\")\n"
                  "vitrel_end()\n"
                  "print(\"after end\")\n");
    Screen s({"/bin/sh", "-c", "echo BEFORE; " + script.command() + "; echo PROMPT"});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    const std::string &out = s.output();
    size_t putp = out.find("[PUTP]"), cursor = out.find("\x1b[11;11H"),
           leave = out.find("\x1b[?1049l"), after = out.find("after end");
    ASSERT_NE(putp, std::string::npos);
    ASSERT_NE(cursor, std::string::npos) << "mvcur's sequence";
    ASSERT_NE(leave, std::string::npos);
    EXPECT_LT(cursor, putp);
    EXPECT_LT(putp, leave);
    EXPECT_LT(leave, after);
    // What the person sees: the shell's lines in order, nothing of the
    // alternate screen, and the printed line not bold.
    std::string text = s.text();
    EXPECT_EQ(text.find("[PUTP]"), std::string::npos) << s.dump();
    size_t before = text.find("BEFORE\n"), shown = text.find("after end\n"),
           prompt = text.find("PROMPT");
    EXPECT_TRUE(before != std::string::npos && before < shown && shown < prompt) << s.dump();
    int row = 0;
    while (row < s.rows() && s.row_text(row) != "after end") ++row;
    ASSERT_LT(row, s.rows()) << s.dump();
    EXPECT_FALSE(s.cell(row, 0).bold) << s.dump();
    EXPECT_FALSE(s.cell(row + 1, 0).bold) << s.dump();
    EXPECT_EQ(script.log(), "");
}

// putp's padding waits a few hundred milliseconds at most, whatever the
// string asks ("$<99999999>" would be more than a day), and the text around
// it goes out as ncurses's tputs writes it: a "$<" that starts no padding as
// it is, and the byte that closes a padding dropped.
TEST(ByteOrder, PutpPaddingIsBoundedAndItsTextWrittenAsTputsWritesIt) {
    Script script("vitrel_init()\n"
                  "vitrel_putp(\"[a$<99999999>b]\")\n"
                  "vitrel_putp(\"[$<1000/>$<1000>$<x>$<5x>c$]\")\n"
                  "vitrel_end()\n"
                  "print(\"after end\")\n");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_NE(s.output().find("[ab][$<x>>c$]"), std::string::npos) << s.output();
    EXPECT_NE(s.text().find("after end"), std::string::npos) << s.dump();
    EXPECT_EQ(script.log(), "");
}

// Windows and panels a script still holds when it ends in curses mode go
// with their handles at the end of the run, and the shut-down gives the
// terminal back: no report of leaked request memory, the shell's modes back.
TEST(RunEnd, WindowsAndPanelsHeldToTheEndGoWithTheirHandles) {
    Script script("vitrel_init(); vitrel_noecho()\n"
                  "let held = []\nlet i = 0\n"
                  "while i < 300 { held[] = vitrel_newwin(1, 1, i % 24, i % 80); i = i + 1 }\n"
                  "let p = vitrel_new_panel(held[5])\n"
                  "let q = vitrel_new_panel(vitrel_newwin(3, 3, 1, 1))\n"
                  "let shown = vitrel_panel_window(q)\n"
                  "vitrel_update_panels(); vitrel_doupdate()\n");
    Screen s({"/bin/sh", "-c", script.command() + "; echo \"status $?\""});
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
    EXPECT_NE(s.text().find("status 0"), std::string::npos) << s.dump();
    EXPECT_EQ(script.log(), "");
}

} // namespace

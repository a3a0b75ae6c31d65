// The text queries on an emulated terminal: the character under the cursor,
// the rest of the cursor's line (whole, for lines of multi-byte characters),
// the terminal's erase and kill characters, and its names cut to their limits.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

using screen_tests::Script;

// Call this only once the script has been sent the key its final vitrel_getch waits for, or it has
// no reason to exit. The exit status is read only after the wait succeeds. A failed ASSERT here
// returns from this helper alone, so the calling test carries on.
void finish(screen::Screen &s, const Script &script) {
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

// What a script shows of a query's one-byte string.
constexpr const char *kDescribe = R"(
fn describe(v) {
    if kind(v) != "string" { return kind(v) }
    if len(v) == 0 { return "empty" }
    return len(v) .. ":" .. ord(v)
}
)";

// The loop collects all six answers before anything is written to row 10, because each query
// depends on the cursor that vitrel_move has just placed. describe prints length and byte value,
// so "1:65" is one byte holding 'A'.
TEST(TextQueries, InchGivesTheLowByteOfTheCellsCharacter) {
    Script script(std::string(kDescribe) + R"(
vitrel_init()
vitrel_noecho()
vitrel_start_color()
vitrel_init_pair(3, VITREL_COLOR_GREEN, VITREL_COLOR_BLACK)
vitrel_attron(VITREL_A_BOLD)
vitrel_color_set(3)
vitrel_mvaddch(0, 1, ord("A"))
vitrel_color_set(0)
vitrel_attroff(VITREL_A_BOLD)
vitrel_mvaddch(0, 2, VITREL_ACS_HLINE)
vitrel_mvaddstr(0, 3, "é")
vitrel_mvaddstr(0, 4, "Ā")
vitrel_mvaddstr(0, 5, "Ł")
vitrel_mvaddch(0, 6, ord("B") | VITREL_A_BOLD)
let text = "inch"
let col = 0
while col < 6 { vitrel_move(0, col); text = text .. " " .. describe(vitrel_inch()); col = col + 1 }
vitrel_mvaddstr(10, 0, text)
let bold = vitrel_mvinch(0, 6)
vitrel_mvaddstr(11, 0, "mvinch " .. (bold == (ord("B") | VITREL_A_BOLD)) .. " " .. vitrel_mvinch(0, 0))
vitrel_mvaddstr(12, 0, "outside " .. vitrel_mvinch(-1, 0) .. " " .. vitrel_mvinch(24, 0) .. " " .. vitrel_mvinch(0, 80))
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    // Positions -1, 24 and 80 lie just outside a 24 by 80 screen, and ERR (-1) shows up as the
    // unsigned 32-bit 4294967295. This is the last row written, so the rows above are checked
    // after it.
    ASSERT_TRUE(s.wait_for_row(12, "outside 4294967295 4294967295 4294967295"));
    // A blank, the bold coloured 'A' alone, the line glyph's 'q', é's code
    // 0xe9, and the low bytes of U+0100 (none) and U+0141 ('A').
    EXPECT_EQ(s.row_text(10), "inch 1:32 1:65 1:113 1:233 empty 1:65");
    // Unlike vitrel_inch, vitrel_mvinch gives a number with the attributes still in it: the bold
    // bit survives beside 'B', and the untouched cell is a plain 32.
    EXPECT_EQ(s.row_text(11), "mvinch true 32");
    // The cell really is bold and green (colour 2), which shows that the bare 65 above came from
    // dropping attributes, not from their never being set.
    EXPECT_TRUE(s.cell(0, 1).bold);
    EXPECT_EQ(s.cell(0, 1).fg, 2);
    s.send("x");
    finish(s, script);
}

// The target variables start as null, an array, strings and an integer, so each check also shows
// that the old value and its kind are replaced.
TEST(TextQueries, InstrStoresTheRestOfTheLineIntoItsVariable) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddch(0, 79, ord("Z"))
vitrel_mvaddstr(2, 0, repeat("é", 80))
vitrel_mvaddstr(3, 0, repeat("中", 40))
vitrel_mvaddstr(4, 0, "héllo")

vitrel_move(0, 79)
let last = null
let r = vitrel_instr(last)
vitrel_mvaddstr(10, 0, "last " .. r .. " " .. kind(last) .. " " .. (last == "Z"))
vitrel_move(1, 0)
let blank = [1, 2]
r = vitrel_instr(blank)
vitrel_mvaddstr(11, 0, "blank " .. r .. " " .. kind(blank) .. " " .. (blank == repeat(" ", 80)))
vitrel_move(2, 0)
let accents = "old text"
r = vitrel_instr(accents)
vitrel_mvaddstr(12, 0, "accents " .. r .. " " .. len(accents) .. " " .. (accents == repeat("é", 80)))
vitrel_move(3, 0)
let wide = 7
r = vitrel_instr(wide)
vitrel_mvaddstr(13, 0, "wide " .. r .. " " .. len(wide) .. " " .. (wide == repeat("中", 40)))
vitrel_move(4, 1)
let rest = ""
r = vitrel_instr(rest)
vitrel_mvaddstr(14, 0, "rest " .. r .. " " .. (rest == "éllo" .. repeat(" ", 75)))
vitrel_mvaddstr(15, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(15, "done"));
    EXPECT_EQ(s.row_text(10), "last 1 string true");
    EXPECT_EQ(s.row_text(11), "blank 80 string true");
    // The result counts bytes, not columns: 80 two-byte characters give 160, and below, 40
    // double-width characters of three bytes each give 120.
    EXPECT_EQ(s.row_text(12), "accents 160 160 true");
    EXPECT_EQ(s.row_text(13), "wide 120 120 true");
    // From column 1, "éllo" takes 4 columns but 5 bytes; with 75 blanks that fills the remaining
    // 79 columns and makes 80 bytes.
    EXPECT_EQ(s.row_text(14), "rest 80 true");
    s.send("x");
    finish(s, script);
}

TEST(TextQueries, EraseAndKillCharactersAreTheTerminals) {
    struct Case {
        const char *stty;
        const char *shown;
    };
    // A pty starts with DEL and control-U; a disabled character comes back
    // as curses's ERR in a char, the byte 255.
    const std::vector<Case> cases = {
        {"", "erase 1:127 kill 1:21"},
        {"stty erase '^H' kill '^X'", "erase 1:8 kill 1:24"},
        {"stty kill undef", "erase 1:127 kill 1:255"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stty);
        Script script(std::string(kDescribe) + R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(0, 0, "erase " .. describe(vitrel_erasechar()) .. " kill " .. describe(vitrel_killchar()))
vitrel_refresh()
vitrel_getch()
)");
        // stty has to change the pty before the script starts, and "&&" keeps the script from
        // running if stty fails. An empty setting adds no prefix, since a leading "&&" would be a
        // shell syntax error.
        std::string prefix = *c.stty ? std::string(c.stty) + " && " : "";
        // exec replaces the shell with the script, so the exit status that finish checks is the
        // script's own.
        screen::Screen s({"/bin/sh", "-c", prefix + "exec " + script.command()});
        // EXPECT rather than ASSERT lets a mismatch still send the key and go on to the remaining
        // cases.
        EXPECT_TRUE(s.wait_for_row(0, c.shown));
        s.send("x");
        finish(s, script);
    }
}

TEST(TextQueries, TerminalNamesAreCutToTheirLimits) {
    // A terminal entry of our own, with a 20-byte name and a 200-byte description.
    const std::string name = "vitrel-terminal-name";
    std::string description;
    // The repeating alphabet contains neither '|' nor ',', which would end a field in the terminfo
    // source.
    for (int i = 0; i < 200; ++i) description += static_cast<char>('a' + i % 26);
    struct Case {
        std::string term, termname, longname;
    };
    // "xterm-256color" is exactly 14 bytes and comes back whole, while the 20-byte name is cut to
    // "vitrel-termina" and the 200-byte description to 127 bytes.
    const std::vector<Case> cases = {
        {"xterm-256color", "xterm-256color", "xterm with 256 colors"},
        {name, name.substr(0, 14), description.substr(0, 127)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        Script script(R"(
vitrel_init()
vitrel_noecho()
let short = vitrel_termname()
let long = vitrel_longname()
vitrel_mvaddstr(0, 0, "termname " .. len(short) .. " " .. (short == ")" +
                      c.termname + R"("))
vitrel_mvaddstr(1, 0, "longname " .. len(long) .. " " .. (long == ")" +
                      c.longname + R"("))
vitrel_mvaddstr(2, 0, "arguments ignored " .. (vitrel_termname(1, 2) == short))
vitrel_refresh()
vitrel_getch()
)");
        // The temporary stream closes at the end of this statement, so the entry is fully on disk
        // before tic reads it. The use= line borrows the capabilities of xterm-256color, leaving
        // only the names different.
        std::ofstream(script.path("entry.src"))
            << name << "|" << description << ",\n\tuse=xterm-256color,\n";
        std::string tic = "tic -x -o '" + script.path("terminfo") + "' '" +
                          script.path("entry.src") + "' 2>/dev/null";
        ASSERT_EQ(std::system(tic.c_str()), 0) << tic;
        screen::Options options;
        // TERMINFO points curses at the directory tic has just filled, so the custom entry is
        // found without installing it system-wide.
        options.env = {{"TERMINFO", script.path("terminfo")}, {"TERM", c.term}};
        screen::Screen s(script.argv(), options);
        ASSERT_TRUE(s.wait_for_row(2, "arguments ignored true"));
        // The script compares the text itself and prints true; the length is printed separately so
        // that a wrong cut shows its size in the failure.
        EXPECT_EQ(s.row_text(0), "termname " + std::to_string(c.termname.size()) + " true");
        EXPECT_EQ(s.row_text(1), "longname " + std::to_string(c.longname.size()) + " true");
        s.send("x");
        finish(s, script);
    }
}

} // namespace

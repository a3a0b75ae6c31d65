// The window and pad functions on an emulated terminal: a script run by ulex
// draws, the test reads the cells back, then types the key the script waits for.
#include "tests/screen/screen.hpp"
#include "tests/support/logs.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using screen::exited;
using screen::Screen;

// The script text goes inline after -r. The Screen is built directly in the caller, so nothing is
// copied or moved on return.
Screen run(const std::string &code) { return Screen({ULEX_BIN_DIR "/ulex", "-r", code}); }

// The line-drawing glyphs take several bytes each in UTF-8, so a std::string of one repeated char
// cannot build them. A count of zero or less gives an empty string.
std::string repeat(const std::string &text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The run of a script as a person sees it: a boxed window with a line of
// text, a key, the window deleted and the terminal given back.
TEST(WindowScreen, ABoxedWindowWithTextThenAKeyThenTheTerminalRestored) {
    // The standard screen is refreshed before the window is drawn because vitrel_getch refreshes a
    // changed standard screen itself, and that would paint blanks over the window. The results are
    // printed after vitrel_end, so they appear on the restored terminal.
    Screen s = run(R"(
vitrel_init()
vitrel_refresh()
let w = vitrel_newwin(10, 40, 5, 5)
vitrel_wborder(w, 0, 0, 0, 0, 0, 0, 0, 0)
vitrel_mvwaddstr(w, 2, 3, "Hello from a window")
vitrel_wrefresh(w)
let k = vitrel_getch()
let gone = vitrel_delwin(w)
let ended = vitrel_end()
print("key ", k, " deleted ", gone, " end ", ended)
)");
    // The window's last cell is at row 5 + 10 - 1 = 14 and column 5 + 40 - 1 = 44. Rows reach the
    // terminal from the top down, so once this corner shows, the rest of the box can be read
    // without further waits.
    ASSERT_TRUE(
        s.wait_until([&] { return s.cell(14, 44).chars == "\u2518"; }, "the lower right corner"));
    EXPECT_EQ(s.cell(5, 5).chars, "\u250c");
    EXPECT_EQ(s.cell(5, 44).chars, "\u2510");
    EXPECT_EQ(s.cell(14, 5).chars, "\u2514");
    EXPECT_EQ(s.cell(14, 44).chars, "\u2518");
    // The top edge is 40 cells less the two corners, which leaves columns 6 to 43.
    EXPECT_EQ(s.chars(5, 6, 38), repeat("\u2500", 38));
    for (int row = 6; row < 14; ++row) {
        EXPECT_EQ(s.cell(row, 5).chars, "\u2502") << row;
        EXPECT_EQ(s.cell(row, 44).chars, "\u2502") << row;
    }
    EXPECT_EQ(s.chars(7, 8, 5), "Hello") << "row 2, column 3 of the window";
    // Rows 4 and 15 lie just outside the box, so text there would mean the window was placed or
    // sized wrongly.
    EXPECT_EQ(s.row_text(4), "");
    EXPECT_EQ(s.row_text(15), "");
    s.send("q");
    // 113 is the code of the q just sent. The wait looks at the whole screen because the row of
    // the printed line depends on where leaving curses puts the cursor.
    ASSERT_TRUE(s.wait_for_text("key 113 deleted true end 0"));
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
}

// A pad of 60 x 200 cells, each cell the letter (row + column) mod 26 from A,
// shown twice at offsets: the screen holds exactly the part asked for.
TEST(WindowScreen, APadLargerThanTheScreenShowsThePartAskedFor) {
    // The first vitrel_prefresh maps the pad from (20, 50) onto screen rows 2 to 11 and columns 3
    // to 42, a part of 10 by 40 cells. The status line is written after it, so its arrival shows
    // that the part is drawn. The second part is only queued, together with the status line, and
    // one vitrel_doupdate sends both.
    Screen s = run(R"(
vitrel_init()
vitrel_refresh()
let p = vitrel_newpad(60, 200)
let r = 0
while r < 60 {
    let line = ""
    let c = 0
    while c < 200 { line = line .. chr(65 + (r + c) % 26); c = c + 1 }
    vitrel_mvwaddstr(p, r, 0, line)
    r = r + 1
}
let shown = vitrel_prefresh(p, 20, 50, 2, 3, 11, 42)
vitrel_mvwaddstr(STDSCR, 23, 0, "first " .. shown)
vitrel_wrefresh(STDSCR)
vitrel_getch()
vitrel_erase()
vitrel_refresh()
let queued = vitrel_pnoutrefresh(p, 55, 190, 0, 70, 9, 79)
vitrel_mvwaddstr(STDSCR, 23, 0, "second " .. queued)
vitrel_wnoutrefresh(STDSCR)
vitrel_doupdate()
vitrel_getch()
vitrel_end()
)");
    // Works out a pad cell's letter from its pad coordinates, by the same rule as the script. Pad
    // cell (20, 50) gives 70 mod 26 = 18, an S, and (55, 190) gives 245 mod 26 = 11, an L.
    auto letter = [](int pad_row, int pad_col) {
        return std::string(1, static_cast<char>('A' + (pad_row + pad_col) % 26));
    };
    ASSERT_TRUE(s.wait_for_row(23, "first 0"));
    // Screen coordinates are turned back into pad coordinates: (2, 3) is pad (20, 50) and (11, 42)
    // is pad (29, 89). The ASSERT stops at the first wrong cell, where an EXPECT could report all
    // 400.
    for (int row = 2; row <= 11; ++row)
        for (int col = 3; col <= 42; ++col)
            ASSERT_EQ(s.cell(row, col).chars, letter(row - 2 + 20, col - 3 + 50))
                << row << "," << col;
    // The rows and columns bordering the part stay blank, so nothing was drawn past the requested
    // edges.
    EXPECT_EQ(s.row_text(1), "");
    EXPECT_EQ(s.row_text(12), "");
    EXPECT_EQ(s.cell(5, 2).chars, " ");
    EXPECT_EQ(s.cell(5, 43).chars, " ");

    // This key ends the first vitrel_getch. The script then erases the standard screen, whose
    // blanks replace the first part before the second is queued.
    s.send("x");
    ASSERT_TRUE(s.wait_for_row(23, "second 0"));
    // The pad ends at row 59 and column 199: only 5 rows and 10 columns remain.
    for (int row = 0; row <= 4; ++row)
        for (int col = 70; col <= 79; ++col)
            ASSERT_EQ(s.cell(row, col).chars, letter(row + 55, col - 70 + 190))
                << row << "," << col;
    // The script asked for rows 0 to 9, but the pad's last row lands on screen row 4, so row 5
    // must stay empty.
    EXPECT_EQ(s.row_text(5), "");
    EXPECT_EQ(s.chars(2, 0, 70), std::string(70, ' ')) << "the first part is gone";
    s.send("x");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
}

// waddstr's count, a NUL inside the text, wmove with strings that stay
// strings, mvwaddstr refused outside the window, and getyx/getmaxyx writing
// integers over a string and an array.
TEST(WindowScreen, StringsCountsMovesAndPositionsWrittenBack) {
    // Each call of line() writes a bar after its text, which marks where the write stopped, and
    // returns the result of the write. Window w covers screen rows 1 to 12 from column 1, so its
    // row n is read at screen row n + 1 behind one leading space.
    Screen s = run(R"(
vitrel_init()
vitrel_refresh()
let w = vitrel_newwin(12, 60, 1, 1)
let results = ""
fn line(w, row, text, count) {
    vitrel_wmove(w, row, 0)
    let r = 0
    if count == null { r = vitrel_waddstr(w, text) } else { r = vitrel_waddstr(w, text, count) }
    vitrel_waddstr(w, "|")
    return r
}
results = results .. line(w, 0, "abcdef", null)
results = results .. line(w, 1, "abcdef", 0)
results = results .. line(w, 2, "abcdef", 3)
results = results .. line(w, 3, "abcdef", -1)
results = results .. line(w, 4, "ab\0cd", null)
results = results .. line(w, 5, "abcdef", 4294967296)
let m = vitrel_newwin(5, 20, 15, 40)
let y = "3"
let x = "7"
let moved = vitrel_wmove(m, y, x)
vitrel_waddch(m, 88)
let off = vitrel_mvwaddstr(m, 5, 0, "lost")
let cy = "a string"
let cx = [1, 2, 3]
let got = vitrel_getyx(m, cy, cx)
let rows = "rows"
let cols = ["cols": 1]
vitrel_getmaxyx(w, rows, cols)
vitrel_mvwaddstr(w, 7, 0, "results " .. results .. " moved " .. moved)
vitrel_mvwaddstr(w, 8, 0, "args " .. kind(y) .. " " .. y .. " " .. kind(x) .. " " .. x)
vitrel_mvwaddstr(w, 9, 0, "yx " .. kind(cy) .. " " .. cy .. " " .. kind(cx) .. " " .. cx .. " " .. kind(got))
vitrel_mvwaddstr(w, 10, 0, "maxyx " .. kind(rows) .. " " .. rows .. " " .. kind(cols) .. " " .. cols)
vitrel_mvwaddstr(w, 11, 0, "far " .. vitrel_wmove(m, 4294967296 + 2, 4294967296 + 3) .. " off " .. off)
vitrel_wrefresh(m)
vitrel_wrefresh(w)
vitrel_getch()
vitrel_end()
)");
    // Row 12 is the last row of w. Window m lies lower on the screen but is refreshed before w, so
    // it too is drawn by the time this text appears.
    ASSERT_TRUE(s.wait_for_row(12, "far "));
    EXPECT_EQ(s.row_text(1), " abcdef|");
    // A count of 0 writes the whole text, as a missing count and -1 do; 3 cuts it to "abc".
    EXPECT_EQ(s.row_text(2), " abcdef|");
    EXPECT_EQ(s.row_text(3), " abc|");
    EXPECT_EQ(s.row_text(4), " abcdef|");
    // Writing ends at the NUL, so "cd" never reaches the window.
    EXPECT_EQ(s.row_text(5), " ab|");
    EXPECT_EQ(s.row_text(6), " |") << "a count of 2^32 is not 0, and its low 32 bits write nothing";
    // The six zeros are the results of the six line() calls, the one with a count of 2^32
    // included.
    EXPECT_EQ(s.row_text(8), " results 000000 moved 0");
    EXPECT_EQ(s.row_text(9), " args string 3 string 7");
    EXPECT_EQ(s.cell(18, 47).chars, "X") << "row 3, column 7 of the window at 15,40";
    // The X at column 7 moved the cursor on to column 8, and that is the position read back. Both
    // variables become integers, whatever they held before.
    EXPECT_EQ(s.row_text(10), " yx int 3 int 8 null") << "a text below the window moves nothing";
    EXPECT_EQ(s.row_text(11), " maxyx int 12 int 60");
    EXPECT_EQ(s.row_text(12), " far 0 off -1")
        << "2^32 + 2 and 2^32 + 3 reach curses as 2 and 3; a text below the window is refused";
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
}

// Scrolling needs scrollok; a region scrolls alone; a count as large as an int
// can be clears the region like any count past its height.
TEST(WindowScreen, ScrollingAWindowAndItsRegion) {
    // Window w is scrolled first as a whole, then only in its rows 1 to 3. Window v takes the two
    // extreme int counts, the lower of which has no positive counterpart in an int. The last
    // region is refused because its top, 4, is below its bottom, 2.
    Screen s = run(R"(
vitrel_init()
vitrel_refresh()
fn fill(w) { let r = 0; while r < 6 { vitrel_mvwaddstr(w, r, 0, "line" .. r); r = r + 1 } }
let w = vitrel_newwin(6, 20, 1, 0)
fill(w)
let refused = vitrel_wscrl(w, 1)
let on = vitrel_scrollok(w, true)
let up = vitrel_wscrl(w, 2)
let region = vitrel_wsetscrreg(w, 1, 3)
let down = vitrel_wscrl(w, -1)
vitrel_wrefresh(w)
let v = vitrel_newwin(6, 20, 1, 30)
fill(v)
vitrel_scrollok(v, true)
vitrel_wsetscrreg(v, 2, 4)
let huge = vitrel_wscrl(v, -2147483648)
let huger = vitrel_wscrl(v, 2147483647)
let bad = vitrel_wsetscrreg(v, 4, 2)
vitrel_wrefresh(v)
vitrel_mvwaddstr(STDSCR, 10, 0, "results " .. refused .. " " .. on .. " " .. up .. " " .. region .. " " .. down .. " " .. huge .. " " .. huger .. " " .. bad)
vitrel_wrefresh(STDSCR)
vitrel_getch()
vitrel_end()
)");
    ASSERT_TRUE(s.wait_for_row(10, "results"));
    EXPECT_EQ(s.row_text(10), "results -1 0 0 0 0 0 0 -1");
    // Up by two: line2..line5, then two blank rows; then rows 1..3 down by one.
    EXPECT_EQ(s.chars(1, 0, 20), "line2               ");
    // Scrolling the region down by one opens a blank row at its top, window row 1. Fixed spans of
    // 20 cells are compared, not whole rows, because the second window shares these rows from
    // column 30.
    EXPECT_EQ(s.chars(2, 0, 20), std::string(20, ' '));
    EXPECT_EQ(s.chars(3, 0, 20), "line3               ");
    EXPECT_EQ(s.chars(4, 0, 20), "line4               ");
    // Before the downward scroll, line5 stood on the region's last row, so it was pushed out and
    // lost and did not move to the row below.
    EXPECT_EQ(s.chars(5, 0, 20), std::string(20, ' '));
    // Rows 2..4 of the second window cleared, the others kept.
    EXPECT_EQ(s.chars(1, 30, 5), "line0");
    EXPECT_EQ(s.chars(2, 30, 5), "line1");
    // Window rows 2 to 4 are screen rows 3 to 5, since the window starts at row 1.
    for (int row = 3; row <= 5; ++row) EXPECT_EQ(s.chars(row, 30, 20), std::string(20, ' ')) << row;
    EXPECT_EQ(s.chars(6, 30, 5), "line5");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
}

// Works in two phases split by a key: the attributes and lines are read first, then two other
// windows are emptied and the first must keep its contents.
TEST(WindowScreen, AttributesLinesAndErasing) {
    // vitrel_wattrset replaces the whole attribute set, while vitrel_wattron and vitrel_wattroff
    // change only the bits they are given. vitrel_waddch takes attributes joined to the character,
    // and these apply to that cell alone, so the B after the reversed A is plain.
    Screen s = run(R"(
vitrel_init()
vitrel_refresh()
let w = vitrel_newwin(8, 40, 0, 0)
vitrel_wattron(w, VITREL_A_BOLD)
vitrel_waddstr(w, "bold")
vitrel_wattroff(w, VITREL_A_BOLD)
vitrel_waddstr(w, " ")
vitrel_wstandout(w)
vitrel_waddstr(w, "out")
vitrel_wstandend(w)
vitrel_waddstr(w, " ")
vitrel_wattrset(w, VITREL_A_UNDERLINE)
vitrel_waddstr(w, "under")
vitrel_wattrset(w, VITREL_A_NORMAL)
vitrel_waddstr(w, " plain")
vitrel_wmove(w, 1, 0)
vitrel_waddch(w, 65 | VITREL_A_REVERSE)
vitrel_waddch(w, 66)
vitrel_wmove(w, 2, 0)
vitrel_whline(w, 0, 10)
vitrel_wmove(w, 3, 0)
vitrel_wvline(w, 0, 4)
vitrel_wmove(w, 3, 5)
vitrel_whline(w, 61, 3)
vitrel_wrefresh(w)
let e = vitrel_newwin(2, 20, 10, 0)
vitrel_waddstr(e, "to be erased")
vitrel_wrefresh(e)
let c = vitrel_newwin(2, 20, 12, 0)
vitrel_waddstr(c, "to be cleared")
vitrel_wrefresh(c)
vitrel_mvwaddstr(STDSCR, 20, 0, "drawn")
vitrel_wrefresh(STDSCR)
vitrel_getch()
let erased = vitrel_werase(e)
let cleared = vitrel_wclear(c)
vitrel_wnoutrefresh(e)
vitrel_wnoutrefresh(c)
vitrel_mvwaddstr(STDSCR, 20, 0, "erased " .. erased .. " " .. cleared)
vitrel_wnoutrefresh(STDSCR)
vitrel_doupdate()
vitrel_getch()
vitrel_end()
)");
    ASSERT_TRUE(s.wait_for_row(20, "drawn"));
    EXPECT_EQ(s.row_text(0), "bold out under plain");
    EXPECT_TRUE(s.cell(0, 0).bold);
    EXPECT_TRUE(s.cell(0, 3).bold);
    // Columns 4, 8 and 15 are checked because each comes after an attribute was switched off: the
    // text is bold in 0 to 3, standout in 5 to 7, underlined in 9 to 13 and plain from 15.
    EXPECT_FALSE(s.cell(0, 4).bold);
    EXPECT_TRUE(s.cell(0, 5).reverse) << "standout on this terminal";
    EXPECT_FALSE(s.cell(0, 8).reverse);
    EXPECT_TRUE(s.cell(0, 9).underline);
    EXPECT_FALSE(s.cell(0, 15).underline);
    EXPECT_FALSE(s.cell(0, 15).bold);
    EXPECT_EQ(s.row_text(1), "AB");
    EXPECT_TRUE(s.cell(1, 0).reverse);
    EXPECT_FALSE(s.cell(1, 1).reverse);
    EXPECT_EQ(s.row_text(2), repeat("\u2500", 10)) << "0 draws the default line";
    for (int row = 3; row <= 6; ++row) EXPECT_EQ(s.cell(row, 0).chars, "\u2502") << row;
    EXPECT_EQ(s.row_text(7), "") << "the vertical line is 4 long";
    // 61 is the equals sign. The fourth cell, a blank, shows that the line stops after 3.
    EXPECT_EQ(s.chars(3, 5, 4), "=== ");
    EXPECT_EQ(s.row_text(10), "to be erased");
    EXPECT_EQ(s.row_text(12), "to be cleared");

    s.send("q");
    ASSERT_TRUE(s.wait_for_row(20, "erased 0 0"));
    EXPECT_EQ(s.row_text(10), "");
    EXPECT_EQ(s.row_text(12), "");
    // vitrel_wclear also asks for a full repaint at the next update, so this row must come back
    // from what curses remembers of the screen.
    EXPECT_EQ(s.row_text(0), "bold out under plain");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
}

// wgetch reads through the window: with keypad on, an arrow is one key code.
TEST(WindowScreen, KeysReadThroughAWindow) {
    // With keypad off, the arrow would arrive as an escape and further separate characters, and
    // the second read would return 27.
    Screen s = run(R"(
vitrel_init()
vitrel_refresh()
let w = vitrel_newwin(3, 30, 2, 2)
let pad = vitrel_keypad(w, true)
vitrel_waddstr(w, "keypad " .. pad)
vitrel_wrefresh(w)
let first = vitrel_wgetch(w)
let second = vitrel_wgetch(w)
vitrel_mvwaddstr(w, 1, 0, "keys " .. first .. " " .. second .. " " .. (second == VITREL_KEY_UP))
vitrel_wrefresh(w)
vitrel_wgetch(w)
vitrel_end()
)");
    // Keys are sent only once this line shows, which means keypad mode is already set when the
    // arrow arrives.
    ASSERT_TRUE(s.wait_for_row(2, "keypad 0"));
    s.send("a");
    s.send(screen::keys::up);
    // 97 is the letter a, passed through unchanged, and 259 is the single code for the up arrow.
    ASSERT_TRUE(s.wait_for_row(3, "keys 97 259 true"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
}

// STDSCR's handle can be deleted; the standard screen itself goes on working.
TEST(WindowScreen, DeletingTheStandardScreensHandleLeavesTheScreenWorking) {
    // The host's report of the deleted handle goes to a file, off the screen.
    std::string log = testing::TempDir() + "vitrel_stdscr_" + std::to_string(getpid()) + ".log";
    // The Screen is built here and not through run(), which has no place for the --log option.
    Screen s({ULEX_BIN_DIR "/ulex", "--log", log, "-r", R"(
vitrel_init()
vitrel_mvwaddstr(STDSCR, 3, 0, "written through STDSCR")
vitrel_wrefresh(STDSCR)
let gone = vitrel_delwin(STDSCR)
let again = vitrel_wrefresh(STDSCR)
let refreshed = vitrel_refresh()
let w = vitrel_newwin(1, 30, 5, 0)
vitrel_waddstr(w, "gone " .. gone .. " " .. again .. " " .. refreshed)
vitrel_wrefresh(w)
vitrel_getch()
vitrel_erase()
vitrel_refresh()
vitrel_getch()
vitrel_end()
)"});
    // Deleting the handle succeeds, using it again gives false, and vitrel_refresh, which takes no
    // handle, still returns 0.
    ASSERT_TRUE(s.wait_for_row(5, "gone true false 0"));
    EXPECT_EQ(s.row_text(3), "written through STDSCR");
    s.send("q");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(3).empty(); }, "the standard screen erased"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
    // The log is read after the program has ended, so it is complete, and removed before the
    // checks, which print its text if they fail.
    std::string reported = support::file_text(log);
    std::remove(log.c_str());
    EXPECT_NE(reported.find("warning: vitrel_wrefresh(): "), std::string::npos) << reported;
    EXPECT_NE(reported.find("destroyed"), std::string::npos) << reported;
}

} // namespace

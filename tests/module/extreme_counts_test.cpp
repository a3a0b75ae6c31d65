// Counts at the ends of the int range, which ncurses adds to the cursor
// position without checking: scrolling, line insertion and lines. Each call
// must return curses's answer for the nearest count that makes sense and
// leave the screen as that count would.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using screen::Screen;
using screen_tests::Script;

TEST(ExtremeCounts, ScrollInsertAndLineCountsNeverOverflow) {
    Script script(R"(
let lowest = -2147483648
let highest = 2147483647
vitrel_init()
vitrel_noecho()
let w = vitrel_newwin(4, 10, 10, 10)
vitrel_scrollok(w, true)
vitrel_scrollok(STDSCR, true)
let r = []
vitrel_move(20, 0)
r["scrl_low"] = vitrel_scrl(lowest)
r["insdelln_low"] = vitrel_insdelln(lowest)
r["insdelln_high"] = vitrel_insdelln(highest)
vitrel_move(2, 5)
r["hline_low"] = vitrel_hline(120, lowest)
r["vline_low"] = vitrel_vline(120, lowest)
r["hline_high"] = vitrel_hline(45, highest)
r["mvhline_high"] = vitrel_mvhline(3, 70, 61, highest)
r["mvhline_outside"] = vitrel_mvhline(99, 0, 61, 3)
vitrel_wmove(w, 1, 4)
r["whline_high"] = vitrel_whline(w, 43, highest)
r["wvline_low"] = vitrel_wvline(w, 43, lowest)
r["wscrl_low"] = vitrel_wscrl(w, lowest)
r["wscrl_high"] = vitrel_wscrl(w, highest)
let line = 11
for k, v in r {
    vitrel_mvaddstr(line, 40, k .. "=" .. str(v))
    line = line + 1
}
vitrel_mvaddstr(0, 0, "done")
vitrel_refresh()
vitrel_wrefresh(w)
vitrel_getch()
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_text("wscrl_high"));
    for (const char *line : {"hline_low=0", "vline_low=0", "hline_high=0", "mvhline_high=0",
                             "mvhline_outside=-1", "whline_high=0", "wvline_low=0", "wscrl_low=0",
                             "wscrl_high=0", "scrl_low=0", "insdelln_low=0", "insdelln_high=0"})
        EXPECT_NE(s.text().find(line), std::string::npos) << line << "\n" << s.dump();
    EXPECT_EQ(s.row_text(2), "     " + std::string(75, '-')) << "a line stops at the edge";
    EXPECT_EQ(s.row_text(3).substr(70), std::string(10, '=')) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.output();
}

} // namespace

// Positions at the ends of the int range, which ncurses adds to sizes and
// positions unchecked in mvcur and in move_panel's mvwin: narrowed to int and
// held to the coordinate range, they are out of range for every window and
// screen; mvcur refuses a negative target. 2^32 + 2 narrows to 2, as any int.
TEST(ExtremeCounts, PositionsPastTheIntRangeAreOutOfRange) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_refresh()
let r = []
r[] = vitrel_mvcur(0, 0, 0, -2147483648)
r[] = vitrel_mvcur(0, 0, 2147483647, 0)
r[] = vitrel_mvcur(-2147483648, 9223372036854775807, 0, 0)
vitrel_doupdate()
let w = vitrel_newwin(3, 4, 20, 0)
let p = vitrel_new_panel(w)
r[] = vitrel_move_panel(p, 2147483647, 0)
r[] = vitrel_move_panel(p, 2147483644, 0)
r[] = vitrel_move_panel(p, 0, 2147483647)
r[] = vitrel_move_panel(p, -2147483648, 0)
r[] = vitrel_move_panel(p, 4294967296 + 2, 0)
r[] = vitrel_move_panel(p, 2, 3)
vitrel_update_panels()
vitrel_doupdate()
let text = "moved"
for v in r { text = text .. " " .. v }
vitrel_mvaddstr(0, 0, text)
vitrel_refresh()
vitrel_getch()
vitrel_end()
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "moved -1 0 0 -1 -1 -1 -1 0 0")) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.output();
    EXPECT_EQ(script.log(), "");
}

// A coordinate keeps its low 32 bits first: the cursor goes to row 3, column
// 5 for a column of 2^32 + 5, and a panel moves to row 3 for 2^32 + 3. A
// negative target makes mvcur write nothing, so no malformed sequence reaches
// the terminal as text. The key is read from a pad, which wgetch does not
// refresh, so the cursor stays where mvcur put it.
TEST(ExtremeCounts, CoordinatesKeepTheirLow32Bits) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let w = vitrel_newwin(1, 3, 0, 0)
vitrel_waddstr(w, "PAN")
let p = vitrel_new_panel(w)
let r = []
r[] = vitrel_move_panel(p, 4294967296 + 3, 4)
r[] = vitrel_mvcur(-1, -1, -40000, -40000)
r[] = vitrel_mvcur(0, 0, 5, -1)
r[] = vitrel_mvcur(0, 0, -1, 5)
vitrel_mvaddstr(10, 0, "results " .. r[0] .. " " .. r[1] .. " " .. r[2] .. " " .. r[3])
vitrel_update_panels()
vitrel_doupdate()
let keys = vitrel_newpad(1, 1)
r[] = vitrel_mvcur(-1, -1, 3, 4294967296 + 5)
vitrel_wgetch(keys)
vitrel_end()
)");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_until(
        [&] {
            return s.row_text(10) == "results 0 -1 -1 -1" && s.cursor() == screen::Position{3, 5};
        },
        "the results and the cursor at (3, 5)"))
        << s.dump();
    EXPECT_EQ(s.chars(3, 4, 3), "PAN") << s.dump();
    EXPECT_EQ(s.output().find("\x1b[-"), std::string::npos) << "no negative cursor sequence";
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.output();
    EXPECT_EQ(script.log(), "");
}

// Windows and panels that the terminal shrinks away from: ncurses keeps them
// where they were and would copy them past the ends of the screen's lines, so
// the refreshes refuse them and the panels' update leaves them out, keeping
// the stack's order, until they are moved back or the terminal grows again.
// The sanitizer build runs this too.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

namespace {

using screen_tests::Script;

// A window at column 256 of a 300-column terminal and a panel at column 270,
// the terminal shrunk to 12 columns (ncurses leaves windows narrower than the
// new width as they are), then moved back and grown again.
TEST(OffScreen, WindowsAndPanelsPastTheEdgeAreLeftOutUntilTheyAreOnItAgain) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let far = vitrel_newwin(3, 11, 2, 256)
vitrel_mvwaddstr(far, 1, 1, "far window")
let shown = vitrel_newwin(3, 11, 5, 270)
vitrel_mvwaddstr(shown, 1, 1, "far panel")
let low = vitrel_new_panel(shown)
let near = vitrel_newwin(2, 6, 0, 0)
vitrel_mvwaddstr(near, 0, 0, "near")
let high = vitrel_new_panel(near)
fn order() {
    let bottom = vitrel_panel_above(null)
    if bottom == low and vitrel_panel_above(bottom) == high and vitrel_panel_above(high) == false { return "ok" }
    return "lost"
}
fn draw(status) {
    vitrel_mvaddstr(9, 0, status)
    vitrel_clrtoeol()
    vitrel_update_panels()
    vitrel_doupdate()
}
draw("ready")
vitrel_wrefresh(far)
while vitrel_getch() != 410 { }
# Each refresh, and each read (which would refresh first), refused: -1.
let tries = [vitrel_wrefresh(far), vitrel_wnoutrefresh(far), vitrel_wgetch(far), vitrel_mvwgetch(far, 0, 0), vitrel_wget_wch(far, c), vitrel_wgetnstr(far, t, 5)]
let refused = 0
for r in tries { if r == -1 { refused += 1 } }
draw(str(refused) .. " " .. order())
vitrel_getch()
vitrel_move_panel(low, 6, 0)
draw("moved " .. order())
while vitrel_getch() != 410 { }
vitrel_move_panel(low, 5, 270)
draw("grown " .. order())
vitrel_werase(far)
vitrel_mvwaddstr(far, 1, 1, "far window")
let drawn = vitrel_wrefresh(far)
vitrel_mvaddstr(9, 9, "" .. drawn)
vitrel_refresh()
vitrel_getch()
vitrel_end()
)");
    screen::Screen s(script.argv(), {.rows = 24, .cols = 300});
    ASSERT_TRUE(s.wait_for_row(9, "ready"));
    ASSERT_TRUE(s.wait_for_row(3, "far window"));
    ASSERT_TRUE(s.wait_for_row(6, "far panel"));
    s.resize(10, 12);
    ASSERT_TRUE(s.wait_for_row(9, "6 ok"));
    EXPECT_EQ(s.row_text(0), "near") << "the panel on the screen is still shown";
    EXPECT_EQ(s.text().find("far"), std::string::npos) << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_for_row(9, "moved ok"));
    ASSERT_TRUE(s.wait_for_row(7, " far panel")) << "shown once it is back on the screen";
    s.resize(24, 300);
    ASSERT_TRUE(s.wait_for_row(9, "grown ok 0"));
    ASSERT_TRUE(s.wait_for_row(3, "far window"));
    ASSERT_TRUE(s.wait_for_row(6, "far panel"));
    EXPECT_EQ(s.row_text(0), "near");
    s.send("x");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

} // namespace

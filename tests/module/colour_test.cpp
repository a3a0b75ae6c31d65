// The colour functions on an emulated terminal: pairs defined and drawn in,
// colours and pairs read back through variables, the terminal's colour
// abilities, and the pair of a window chosen through its handle.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using screen_tests::Script;

// Palette indices of the basic colours, as a terminal shows them.
constexpr int kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4;

// The common ending for scripts that should run without a complaint. Send the key the script waits
// for in vitrel_getch before calling this, or the program will not exit. A failed ASSERT here
// leaves only this function, so the calling test goes on.
void finish(screen::Screen &s, const Script &script) {
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

// The script collects each return value in r and prints them one per row from row 2, so the test
// reads results off the screen in call order. fg and bg start as a string and an array to show
// that vitrel_pair_content replaces whatever the variables held with integers.
TEST(Colour, PairsDefinedWithInitPairColourTheTextDrawnInThem) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let r = []
r[] = vitrel_start_color()
r[] = vitrel_init_pair(65537, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
r[] = vitrel_init_pair(32768, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
r[] = vitrel_use_default_colors()
r[] = vitrel_init_pair(2, VITREL_COLOR_GREEN, -1)
r[] = vitrel_color_set(1)
vitrel_mvaddstr(0, 0, "RB")
r[] = vitrel_color_set(2)
vitrel_addstr("G")
r[] = vitrel_color_set(0)
vitrel_addstr("D")
let fg = "a string"
let bg = ["an", "array"]
r[] = vitrel_pair_content(1, fg, bg)
r[] = kind(fg) .. " " .. fg .. " " .. kind(bg) .. " " .. bg
r[] = vitrel_pair_content(2, fg, bg)
r[] = fg .. " " .. bg
let row = 2
for v in r { vitrel_mvaddstr(row, 0, "" .. v); row = row + 1 }
vitrel_mvaddstr(row, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_text("done"));
    // Pair numbers keep their low 16 bits as a signed number: 65537 becomes 1 and defines pair 1,
    // while 32768 becomes -32768 and is refused with -1. The tenth entry is pair 1 read back as
    // red 1 on blue 4, and the last is pair 2, green on the default background -1.
    const std::vector<std::string> shown = {
        "0", "0", "-1", "0", "0", "0", "0", "0", "0", "int 1 int 4", "0", "2 -1",
    };
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_EQ(s.row_text(2 + static_cast<int>(i)), shown[i]) << "result " << i;

    EXPECT_EQ(s.row_text(0), "RBGD");
    // Both letters of "RB" were drawn in pair 1, so the two columns must look alike.
    for (int col : {0, 1}) {
        EXPECT_EQ(s.cell(0, col).fg, kRed) << "column " << col;
        EXPECT_EQ(s.cell(0, col).bg, kBlue) << "column " << col;
    }
    EXPECT_EQ(s.cell(0, 2).fg, kGreen);
    // An empty optional means the terminal's default colour. Pair 2 was defined with -1 as its
    // background, which curses accepts only after use_default_colors, and pair 0 leaves both
    // colours at the default.
    EXPECT_EQ(s.cell(0, 2).bg, std::nullopt);
    EXPECT_EQ(s.cell(0, 3).fg, std::nullopt);
    EXPECT_EQ(s.cell(0, 3).bg, std::nullopt);
    s.send("x");
    finish(s, script);
}

// Each show call passes the result of vitrel_color_content first and the three variables after it,
// so the variables are read once the call has stored into them. They are set back to 7, "x" and
// [1] before the second refusal, so its zeros cannot be left over from the first.
TEST(Colour, ColorContentStoresZerosWhenRefusedAndTheColourOtherwise) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
fn show(row, label, status, red, green, blue) {
    vitrel_mvaddstr(row, 0, label .. " " .. status .. " " .. kind(red) .. " " .. red .. " " .. kind(green) .. " " .. green .. " " .. kind(blue) .. " " .. blue)
}
let red = 7
let green = "x"
let blue = [1]
show(0, "before start", vitrel_color_content(1, red, green, blue), red, green, blue)
vitrel_start_color()
red = 7
green = "x"
blue = [1]
show(1, "minus one", vitrel_color_content(-1, red, green, blue), red, green, blue)
show(2, "blue", vitrel_color_content(VITREL_COLOR_BLUE, red, green, blue), red, green, blue)
let fits = red >= 0 and red <= 1000 and green >= 0 and green <= 1000 and blue > 0 and blue <= 1000
vitrel_mvaddstr(3, 0, "in range " .. fits)
let changed = vitrel_init_color(VITREL_COLOR_BLUE, 1000, 500, 65536 + 250)
show(4, "changed " .. changed, vitrel_color_content(65536 + VITREL_COLOR_BLUE, red, green, blue), red, green, blue)
vitrel_mvaddstr(5, 0, "too bright " .. vitrel_init_color(VITREL_COLOR_BLUE, 1001, 0, 0))
let fg = 9
let bg = 9
vitrel_mvaddstr(6, 0, "no such pair " .. vitrel_pair_content(-1, fg, bg) .. " " .. fg .. " " .. bg)
vitrel_mvaddstr(7, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(7, "done"));
    EXPECT_EQ(s.row_text(0), "before start -1 int 0 int 0 int 0");
    EXPECT_EQ(s.row_text(1), "minus one -1 int 0 int 0 int 0");
    // Only the start of the row is checked, since the components of blue depend on the terminal's
    // palette. Row 3 covers them by range instead: 0 to 1000 each, with blue above 0.
    EXPECT_EQ(s.row_text(2).rfind("blue 0 int ", 0), 0u) << s.row_text(2);
    EXPECT_EQ(s.row_text(3), "in range true");
    // Colour numbers and components are cut to 16 bits as well: 65536 + 250 is stored as 250, and
    // 65536 + VITREL_COLOR_BLUE reads back the same blue that was just changed.
    EXPECT_EQ(s.row_text(4), "changed 0 0 int 1000 int 500 int 250");
    // Components run from 0 to 1000, so 1001 is the first value refused.
    EXPECT_EQ(s.row_text(5), "too bright -1");
    // Both variables held 9 before the call, so the zeros show that a refused pair still
    // overwrites them.
    EXPECT_EQ(s.row_text(6), "no such pair -1 0 0");
    s.send("x");
    finish(s, script);
}

// Pair 200 is chosen to separate the terminals: it fits the many pairs of xterm-256color but lies
// past the 64 of xterm, and vt100 has no pairs at all.
TEST(Colour, ColourAbilitiesFollowTheTerminal) {
    struct Case {
        const char *term;
        const char *shown;
    };
    // has_colors is a boolean, can_change_color the integer 1 or 0; ncurses
    // starts colour on a terminal without any and then refuses every pair.
    const std::vector<Case> cases = {
        {"xterm-256color", "has bool true change int 1 start 0 pair 0"},
        {"xterm", "has bool true change int 0 start 0 pair -1"},
        {"vt100", "has bool false change int 0 start 0 pair -1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.term);
        Script script(R"(
vitrel_init()
vitrel_noecho()
let has = vitrel_has_colors()
let change = vitrel_can_change_color()
let start = vitrel_start_color()
let pair = vitrel_init_pair(200, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
vitrel_mvaddstr(0, 0, "has " .. kind(has) .. " " .. has .. " change " .. kind(change) .. " " .. change .. " start " .. start .. " pair " .. pair)
vitrel_refresh()
vitrel_getch()
)");
        screen::Options options;
        options.env = {{"TERM", c.term}};
        screen::Screen s(script.argv(), options);
        // A mismatch does not end the test here, so the key is still sent, the script can exit and
        // the remaining terminals get their turn.
        EXPECT_TRUE(s.wait_for_row(0, c.shown));
        s.send("x");
        finish(s, script);
    }
}

// The two kinds of refusal look different to a script: a bad pair number on a good window gives
// -1, while a handle of the wrong kind or a deleted window gives false. The number 65535 becomes
// -1 in 16 bits and is refused, and 65536 + 2 becomes pair 2.
TEST(Colour, WcolorSetChoosesTheWindowsPairAndRefusesOtherHandles) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_start_color()
vitrel_init_pair(1, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
vitrel_init_pair(2, VITREL_COLOR_YELLOW, VITREL_COLOR_GREEN)
let screen = vitrel_wcolor_set(STDSCR, 1)
vitrel_mvaddstr(0, 0, "S")
let w = vitrel_newwin(3, 10, 5, 5)
let window = vitrel_wcolor_set(w, 65536 + 2)
vitrel_waddstr(w, "W")
let refused = vitrel_wcolor_set(w, 65535)
vitrel_refresh()
vitrel_wrefresh(w)
let p = vitrel_new_panel(w)
let panel = vitrel_wcolor_set(p, 1)
let gone = vitrel_newwin(2, 2, 0, 20)
vitrel_delwin(gone)
let deleted = vitrel_wcolor_set(gone, 1)
vitrel_color_set(0)
vitrel_mvaddstr(10, 0, "screen " .. screen .. " window " .. window .. " refused " .. refused .. " panel " .. kind(panel) .. " " .. panel .. " deleted " .. deleted)
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(10, "screen 0 window 0 refused -1 panel bool false deleted false"));
    EXPECT_EQ(s.cell(0, 0).chars, "S");
    EXPECT_EQ(s.cell(0, 0).fg, kRed);
    EXPECT_EQ(s.cell(0, 0).bg, kBlue);
    // The window's top left corner is at row 5, column 5, so its first character lands in this
    // cell. It was written before the refused call and keeps pair 2, yellow on green.
    EXPECT_EQ(s.cell(5, 5).chars, "W");
    EXPECT_EQ(s.cell(5, 5).fg, kYellow);
    EXPECT_EQ(s.cell(5, 5).bg, kGreen);
    s.send("x");
    // The shared ending is not used here because it demands an empty log, and this script is meant
    // to leave warnings.
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    // The host names the kind it expected, once for the panel and once for
    // the deleted window.
    std::string log = script.log();
    EXPECT_NE(log.find("vitrel_wcolor_set()"), std::string::npos) << log;
    EXPECT_NE(log.find("vitrel_window"), std::string::npos) << log;
    // Exactly two lines also means that the pair refused with -1 logged nothing.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

} // namespace

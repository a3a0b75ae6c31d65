// The examples when the terminal changes size: each draws again for the new
// size, takes no resize for a key press, says below its smallest size what it
// needs in a message that fits, still quits on q there, and comes back in full
// when the terminal grows.
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// SCRIPTS_DIR must expand to a string literal, since the compiler joins it to the literal beside
// it.
std::string example(std::string_view name) {
    return SCRIPTS_DIR "/../../examples/" + std::string(name) + ".ulx";
}

// Tests that pass no options count on 24 rows: pad, started that way, has its status line on row
// 23.
screen::Screen run(std::string_view name, screen::Options options = {}) {
    return screen::Screen({ULEX_BIN_DIR "/ulex", example(name)}, options);
}

// The message below the smallest size, whole within the screen.
testing::AssertionResult says_too_small(screen::Screen &s, std::string_view need,
                                        std::string_view quits = "q quits") {
    // Sizes in need are columns by rows, the reverse of resize(): resize(3, 20) gives 20x3, under
    // pad's 30x4. Row 0 must hold the opening words unbroken; their 19 characters just fit the
    // narrowest screen used here, 20 columns. The other parts may stand on any row. The first wait
    // that fails is the result the caller's ASSERT_TRUE reports.
    testing::AssertionResult shown = s.wait_for_row(0, "Terminal too small:");
    if (!shown) return shown;
    shown = s.wait_for_text("needs " + std::string(need));
    if (!shown) return shown;
    return s.wait_for_text(quits);
}

// A failed ASSERT_TRUE leaves only this function, not the test that called it, so callers make
// this their last step.
void quits_with(screen::Screen &s, std::string_view key) {
    s.send(key);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
}

TEST(Resize, TourBelowItsSizeWaitsAndComesBackInFullWhenTheTerminalGrows) {
    screen::Screen s = run("tour", {.rows = 24, .cols = 80});
    ASSERT_TRUE(s.wait_for_row(23, "click one"));
    s.send(screen::keys::down);
    ASSERT_TRUE(s.wait_for_row(22, "key 258 | pad lines 2-10"));

    s.resize(20, 60);
    ASSERT_TRUE(says_too_small(s, "80x24"));
    s.send("1"); // no effect below the size, and no quitting either
    s.resize(30, 100);
    ASSERT_TRUE(s.wait_for_row(29, "click one"));
    // Panel 3 still on top shows that the 1 sent below the size was dropped, not kept for later.
    // The checks that follow read the screen once without waiting, so they must stay after these
    // two waits.
    ASSERT_TRUE(s.wait_for_row(22, "on top: Panel 3"));
    EXPECT_NE(s.row_text(0).find("a pad, panels, the mouse"), std::string::npos);
    EXPECT_TRUE(s.cell(0, 99).reverse) << "the title spans the new width";
    EXPECT_TRUE(s.cell(29, 1).reverse);
    EXPECT_NE(s.row_text(12).find("line 2 of the pad"), std::string::npos);
    EXPECT_NE(s.row_text(22).find("key 258"), std::string::npos) << "the resize is no key";
    EXPECT_NE(s.row_text(1).find("Attributes and colours"), std::string::npos);
    EXPECT_NE(s.row_text(15).find("Mouse"), std::string::npos);
    EXPECT_EQ(s.text().find("too small"), std::string::npos);

    // The same key that had no effect below the size works again now.
    s.send("1");
    ASSERT_TRUE(s.wait_for_row(22, "on top: Panel 1"));
    quits_with(s, "q");
}

TEST(Resize, TourStartedTooSmallSaysSoWithinTheScreenAndQuitsOnQ) {
    screen::Screen s = run("tour", {.rows = 5, .cols = 20});
    ASSERT_TRUE(says_too_small(s, "80x24"));
    s.send("x");
    quits_with(s, "q");
}

TEST(Resize, PadShowsWhatTheNewSizeHolds) {
    screen::Screen s = run("pad");
    ASSERT_TRUE(s.wait_for_row(23, "lines 1 to 22 of 200"));
    s.resize(20, 60);
    // The status line is drawn first, then the pad.
    ASSERT_TRUE(s.wait_for_row(19, "lines 1 to 18 of 200"));
    ASSERT_TRUE(s.wait_for_row(17, "This is line 18 of the pad"));
    EXPECT_EQ(s.row_text(0), "This is line 1 of the pad");
    EXPECT_EQ(s.row_text(18), "");
    s.send(screen::keys::down);
    ASSERT_TRUE(s.wait_for_row(19, "lines 2 to 19 of 200"));
    ASSERT_TRUE(s.wait_for_row(17, "This is line 19 of the pad"));
    EXPECT_EQ(s.row_text(0), "This is line 2 of the pad");
    s.resize(3, 20);
    ASSERT_TRUE(says_too_small(s, "30x4"));
    s.resize(24, 80);
    ASSERT_TRUE(s.wait_for_row(23, "lines 2 to 23 of 200"));
    ASSERT_TRUE(s.wait_for_row(21, "This is line 23 of the pad"));
    quits_with(s, "q");
}

// The examples that quit on any key: a resize is no key; each draws again,
// small or large.
TEST(Resize, AnyKeyExamplesDrawAgainAndQuitOnlyOnAKey) {
    struct Case {
        const char *name, *shown, *need;
    };
    const Case cases[] = {
        {"hello", "Press any key to quit.", "58x10"},
        {"windows", "cursor was at row 2, col 27", "66x21"},
        {"colours", "pair 36 is foreground blue on yellow", "77x16"},
    };
    for (const Case &c : cases) {
        // The examples share the lines below, so the trace tells which one failed. A failed
        // ASSERT_TRUE in the loop also keeps the later examples from running.
        SCOPED_TRACE(c.name);
        screen::Screen s = run(c.name);
        ASSERT_TRUE(s.wait_for_text(c.shown));
        // Eight rows by 30 columns is under every need in the table both ways, and 30 by 100 is
        // above them all.
        s.resize(8, 30);
        ASSERT_TRUE(says_too_small(s, c.need, "any key quits"));
        s.resize(30, 100);
        ASSERT_TRUE(s.wait_for_text(c.shown));
        // The exit status is empty while the script runs; had the resize counted as a key, the
        // example would have quit.
        EXPECT_FALSE(s.exit_status()) << "a resize is no key press";
        quits_with(s, "x");
    }
}

TEST(Resize, PanelsStayOnTheScreenAndMoveBackAtOnce) {
    screen::Screen s = run("panels");
    ASSERT_TRUE(s.wait_for_text("top to bottom: yellow blue green red"));
    ASSERT_TRUE(s.wait_for_row(9, "the yellow panel"));
    for (int i = 0; i < 30; ++i) s.send(screen::keys::down);
    // The yellow panel, 8 rows high, stops with its bottom on the last row.
    ASSERT_TRUE(s.wait_for_row(16, "the yellow panel"));
    // Presses past the edge are not saved up: five rows up from 16 is 11 at once, although 30
    // presses down were sent from row 9.
    for (int i = 0; i < 5; ++i) s.send(screen::keys::up);
    ASSERT_TRUE(s.wait_for_row(11, "the yellow panel"));

    s.resize(20, 60);
    // Only the width falls short here: 20 rows are enough for 72x10, but 60 columns are not.
    ASSERT_TRUE(says_too_small(s, "72x10"));
    // With its top on row 11 the panel would end on row 18, one past the last row of 18, so it
    // moves to rows 10 to 17.
    s.resize(18, 80);
    ASSERT_TRUE(s.wait_for_row(10, "the yellow panel")) << "moved up to stay whole";
    ASSERT_TRUE(s.wait_for_row(17, "└"));
    s.resize(24, 80);
    ASSERT_TRUE(s.wait_for_text("the red panel"));
    // One row up from 10 gives 9, so growing the terminal did not put the panel back on row 11.
    s.send(screen::keys::up);
    ASSERT_TRUE(s.wait_for_row(9, "the yellow panel"));
    quits_with(s, "q");
}

TEST(Resize, KeysAndMouseTakeNoResizeForAnEvent) {
    {
        screen::Screen s = run("keys");
        ASSERT_TRUE(s.wait_for_text("q quits"));
        s.send(screen::keys::f5);
        ASSERT_TRUE(s.wait_for_row(2, "key 1: code 269, F5"));
        s.resize(10, 50);
        // Waiting for the new size first makes sure the next check sees the screen as drawn after
        // the resize.
        ASSERT_TRUE(s.wait_for_row(1, "terminal 50x10"));
        ASSERT_TRUE(s.wait_for_row(2, "key 1: code 269, F5")) << "the resize is no key";
        s.send("a");
        // The count goes from 1 to 2, so the resize between the two keys was not counted.
        ASSERT_TRUE(s.wait_for_row(2, "key 2: code 97, 'a'"));
        quits_with(s, "q");
    }
    {
        screen::Screen s = run("mouse");
        ASSERT_TRUE(s.wait_for_text("a window: click in me"));
        s.send(screen::mouse_press(50, 4) + screen::mouse_release(50, 4));
        // The window numbers are row, then column, within the window: y 4 and x 50 give 2,5, so
        // its corner is at row 2, column 45. The later click at x 46, y 3 gives 1,1 from the same
        // corner.
        ASSERT_TRUE(s.wait_for_text("1: x 50 y 4 1-clicked (window 2,5)"));
        s.resize(20, 60);
        ASSERT_TRUE(says_too_small(s, "75x22"));
        s.resize(24, 80);
        ASSERT_TRUE(s.wait_for_text("last at row 2, col 5"));
        ASSERT_TRUE(s.wait_for_text("1: x 50 y 4 1-clicked")) << "the log keeps its lines";
        s.send(screen::mouse_press(46, 3) + screen::mouse_release(46, 3));
        ASSERT_TRUE(s.wait_for_text("2: x 46 y 3 1-clicked (window 1,1)"));
        quits_with(s, "q");
    }
}

} // namespace

// The examples as a person uses them: the tour's first screen, its pad
// scrolled with keys, its panels raised by key and by mouse click; each
// smaller example answering a key; and the terminal given back on quitting.
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string example(std::string_view name) {
    return SCRIPTS_DIR "/../../examples/" + std::string(name) + ".ulx";
}

// The terminal's palette indices of the colours the tour uses.
constexpr int kRed = 1, kGreen = 2, kBlue = 4, kMagenta = 5;

// Panel 1 covers rows 2-9 and columns 42-63, Panel 2 rows 4-11 and columns
// 48-69, Panel 3 rows 6-13 and columns 54-75.
struct Spot {
    int row, col;
};
constexpr Spot kPanels1And2{5, 50};
constexpr Spot kAllPanels{7, 58};
constexpr Spot kOnlyPanel2{5, 66};

std::optional<int> background(const screen::Screen &s, Spot at) {
    return s.cell(at.row, at.col).bg;
}

TEST(Tour, ShowsItsWindowsScrollsThePadRaisesPanelsAndRestoresTheTerminal) {
    screen::Screen s({ULEX_BIN_DIR "/ulex", example("tour")});
    // Each wait is for the lowest row a step changes: the terminal gets the
    // rows of one update from the top down.
    ASSERT_TRUE(s.wait_for_row(23, "click one"));
    ASSERT_TRUE(s.wait_for_row(22, "on top: Panel 3"));

    // The title and help lines, the bordered and titled windows.
    EXPECT_NE(s.row_text(0).find("vitrel tour"), std::string::npos);
    EXPECT_TRUE(s.cell(0, 1).reverse);
    EXPECT_NE(s.row_text(23).find("q quit"), std::string::npos);
    EXPECT_TRUE(s.cell(23, 1).reverse);
    EXPECT_EQ(s.cell(1, 0).chars, "┌");
    EXPECT_EQ(s.cell(10, 39).chars, "┘");
    EXPECT_NE(s.row_text(1).find("Attributes and colours"), std::string::npos);
    EXPECT_NE(s.row_text(11).find("Pad"), std::string::npos);
    EXPECT_NE(s.row_text(15).find("Mouse"), std::string::npos);
    EXPECT_NE(s.row_text(16).find("no event yet"), std::string::npos);

    // Attributes and colours as the attributes window names them.
    EXPECT_NE(s.row_text(3).find("Bold Underline Reverse"), std::string::npos);
    EXPECT_TRUE(s.cell(3, 2).bold);
    EXPECT_FALSE(s.cell(3, 2).underline);
    EXPECT_TRUE(s.cell(3, 7).underline);
    EXPECT_TRUE(s.cell(3, 17).reverse);
    EXPECT_NE(s.row_text(5).find("red green yellow"), std::string::npos);
    EXPECT_EQ(s.cell(5, 2).fg, kRed);
    EXPECT_EQ(s.cell(5, 6).fg, kGreen);
    EXPECT_TRUE(s.cell(6, 2).bold);

    // The pad from its first line; Panel 3 on top of 2 on top of 1.
    EXPECT_NE(s.row_text(12).find("│line 1 of the pad"), std::string::npos);
    EXPECT_EQ(background(s, kAllPanels), kMagenta);
    EXPECT_EQ(background(s, kPanels1And2), kGreen);
    EXPECT_EQ(background(s, kOnlyPanel2), kGreen);

    s.send(screen::keys::down);
    ASSERT_TRUE(s.wait_for_row(22, "pad lines 2-10 of 100"));
    EXPECT_NE(s.row_text(12).find("line 2 of the pad"), std::string::npos);
    s.send(screen::keys::page_down);
    ASSERT_TRUE(s.wait_for_row(22, "pad lines 11-19 of 100"));
    EXPECT_NE(s.row_text(12).find("line 11 of the pad"), std::string::npos);
    s.send(screen::keys::up);
    ASSERT_TRUE(s.wait_for_row(12, "---- line 10 ----"));
    EXPECT_TRUE(s.cell(12, 1).bold);

    s.send("1");
    ASSERT_TRUE(s.wait_for_row(22, "on top: Panel 1"));
    EXPECT_EQ(background(s, kAllPanels), kBlue);
    EXPECT_EQ(background(s, kPanels1And2), kBlue);

    // A press on the part of Panel 2 that nothing covers raises it.
    s.send(screen::mouse_press(kOnlyPanel2.col, kOnlyPanel2.row));
    ASSERT_TRUE(s.wait_for_row(22, "on top: Panel 2"));
    EXPECT_NE(s.row_text(16).find("event 1: x 66 y 5"), std::string::npos);
    EXPECT_NE(s.row_text(17).find("buttons: 1 pressed"), std::string::npos);
    EXPECT_NE(s.row_text(18).find("at: Panel 2, row 1 col 18"), std::string::npos);
    EXPECT_EQ(background(s, kAllPanels), kGreen);
    EXPECT_EQ(background(s, kPanels1And2), kGreen);
    s.send(screen::mouse_release(kOnlyPanel2.col, kOnlyPanel2.row));
    ASSERT_TRUE(s.wait_for_row(17, "buttons: 1 released"));
    EXPECT_NE(s.row_text(16).find("event 2: x 66 y 5"), std::string::npos);

    // A click on a fixed window tells where it fell and raises nothing.
    s.send(screen::mouse_press(3, 14) + screen::mouse_release(3, 14));
    ASSERT_TRUE(s.wait_for_row(18, "at: Pad, row 3 col 3"));
    EXPECT_NE(s.row_text(16).find("x 3 y 14"), std::string::npos);
    EXPECT_NE(s.row_text(22).find("on top: Panel 2"), std::string::npos);

    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
}

// Each example: what shows it is ready, then keys with what each brings up,
// then the key that quits.
struct Example {
    const char *name;
    const char *ready;
    std::vector<std::pair<std::string, std::string>> steps;
    const char *quit;
};

TEST(Examples, EachAnswersItsKeysAndRestoresTheTerminal) {
    const Example examples[] = {
        {"hello", "Press any key to quit.", {}, "x"},
        {"colours", "pair 36 is foreground blue on yellow", {}, "x"},
        {"windows", "cursor was at row 2, col 27", {}, "x"},
        {"pad",
         "lines 1 to 22 of 200",
         {{std::string(screen::keys::down), "lines 2 to 23 of 200"}},
         "q"},
        {"panels",
         "top to bottom: yellow blue green red",
         {{"\t", "top to bottom: red yellow blue green"}},
         "q"},
        {"mouse",
         "q quits",
         {{screen::mouse_press(50, 4) + screen::mouse_release(50, 4),
           "1: x 50 y 4 1-clicked (window 2,5)"}},
         "q"},
        {"keys", "q quits", {{std::string(screen::keys::f5), "code 269, F5"}}, "q"},
    };
    for (const Example &e : examples) {
        SCOPED_TRACE(e.name);
        screen::Screen s({ULEX_BIN_DIR "/ulex", example(e.name)});
        ASSERT_TRUE(s.wait_for_text(e.ready));
        for (const auto &[keys, shown] : e.steps) {
            s.send(keys);
            ASSERT_TRUE(s.wait_for_text(shown));
        }
        s.send(e.quit);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_FALSE(s.alt_screen());
        EXPECT_TRUE(s.termios_restored());
    }
}

} // namespace

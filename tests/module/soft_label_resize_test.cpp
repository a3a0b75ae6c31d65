// Soft labels and resizes. ncurses cannot resize a screen with soft labels to
// a terminal with no row beside the label lines: the resize fails half done
// (the standard screen wider, no shorter) and a later one copies lines past
// their ends. Such a resize is held, as if the terminal had not changed: it
// gives no key and cuts no read short, until a resize that leaves a row for
// the screen. Starting on a terminal that small says why it cannot.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using screen_tests::Script;

struct ResizeCase {
    int format;
    std::vector<std::pair<int, int>> held; // rows and columns
    std::pair<int, int> taken;
    const char *keys; // what the script read, each key with the screen's size then
};

TEST(SoftLabelResize, ResizesWithNoRowForTheScreenAreHeldUntilOneFits) {
    const ResizeCase cases[] = {
        {3, {{1, 300}, {2, 2}}, {25, 81}, "410:23x81 113:23x81"},
        {0, {{1, 50}, {1, 1}}, {30, 90}, "410:29x90 113:29x90"},
    };
    for (const ResizeCase &c : cases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        Script script("vitrel_slk_init(" + std::to_string(c.format) + R"()
vitrel_init()
vitrel_noecho()
vitrel_slk_set(1, "one", 0)
vitrel_mvaddstr(0, 0, "ready")
vitrel_refresh()
vitrel_slk_refresh()
let keys = ""
while true {
    let k = vitrel_getch()
    vitrel_getmaxyx(STDSCR, rows, cols)
    keys = keys .. " " .. k .. ":" .. rows .. "x" .. cols
    vitrel_mvaddstr(0, 0, keys)
    vitrel_refresh()
    vitrel_slk_touch()
    vitrel_slk_refresh()
    if k == ord("q") or k == -1 { break }
}
vitrel_end()
print("keys" .. keys)
)");
        screen::Screen s(script.argv());
        ASSERT_TRUE(s.wait_for_row(0, "ready"));
        for (auto [rows, cols] : c.held) s.resize(rows, cols);
        s.resize(c.taken.first, c.taken.second);
        ASSERT_TRUE(s.wait_for_row(0, "410:"));
        // The labels come in slk_refresh's writes, after the screen's.
        EXPECT_TRUE(s.wait_for_text("one")) << "the labels are drawn";
        s.send("q");
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_NE(s.text().find(std::string("keys ") + c.keys), std::string::npos) << s.dump();
        EXPECT_EQ(script.log(), "");
    }
}

TEST(SoftLabelResize, StartingWithNoRowForTheScreenSaysSo) {
    for (auto [format, rows] : {std::pair{3, 2}, std::pair{3, 1}, std::pair{0, 1}}) {
        SCOPED_TRACE(std::to_string(format) + " " + std::to_string(rows));
        Script script("vitrel_slk_init(" + std::to_string(format) +
                      ")\nprint(\"init \" .. kind(vitrel_init()))\n");
        screen::Screen s(script.argv(), {.rows = rows, .cols = 80});
        ASSERT_TRUE(s.wait_exit());
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_EQ(script.log(),
                  script.path("script.ulx") +
                      ":2: warning: vitrel_init(): cannot initialize the terminal "
                      "\"xterm-256color\": it has too few rows for the soft-label lines and a "
                      "line of the screen\n");
    }
}

} // namespace

// The README's sample script, taken from the README as it stands, run as a
// person would: its window shows, F1 and a click answer, and what it prints
// after curses mode stays on the normal screen.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"
#include "tests/support/logs.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

// The first code block after the heading of the script language.
std::string readme_sample() {
    std::string text = support::file_text(SCRIPTS_DIR "/../../README.md");
    size_t heading = text.find("## The script language in brief");
    size_t start = text.find("```\n", heading);
    size_t end = text.find("```", start + 4);
    if (heading == std::string::npos || start == std::string::npos || end == std::string::npos)
        return {};
    return text.substr(start + 4, end - start - 4);
}

TEST(ReadmeSample, RunsAsWritten) {
    std::string sample = readme_sample();
    ASSERT_NE(sample.find("vitrel_init()"), std::string::npos) << "no sample found in README.md";
    screen_tests::Script script(sample);
    screen::Screen s(script.argv());
    // The window's rows arrive from the top down: its bottom edge comes last.
    ASSERT_TRUE(s.wait_for_row(14, "┘"));
    EXPECT_NE(s.row_text(6).find("hello 42, press a key"), std::string::npos);
    EXPECT_EQ(s.cell(5, 5).chars, "┌");
    EXPECT_EQ(s.cell(14, 44).chars, "┘");
    EXPECT_EQ(s.cell(6, 7).chars, "h");

    s.send(screen::keys::f1);
    ASSERT_TRUE(s.wait_for_row(7, "F1, now click"));
    EXPECT_NE(s.row_text(6).find("hello 42"), std::string::npos) << "the window stays shown";
    s.send(screen::mouse_press(12, 8) + screen::mouse_release(12, 8));
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
    std::string shown = s.text();
    for (const char *line : {"F1", "x=12", "y=8", "mmask="})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " missing from\n" << s.dump();
    EXPECT_TRUE(s.termios_restored());
}

} // namespace

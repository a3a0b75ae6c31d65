// The tour run by an installed ulex (a moved prefix, or a Debian package
// unpacked into a scratch directory), on an emulated terminal: the program
// finds its module from its own location and draws the tour, and quitting
// gives the terminal back. ULEX_PROGRAM names the program, ULEX_TOUR the
// installed tour; the install checks set both.
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string from_env(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

TEST(InstalledTour, RunsFromTheInstalledTree) {
    std::string program = from_env("ULEX_PROGRAM"), tour = from_env("ULEX_TOUR");
    ASSERT_FALSE(program.empty()) << "ULEX_PROGRAM is not set";
    ASSERT_FALSE(tour.empty()) << "ULEX_TOUR is not set";
    // No module path from the caller: the module must come from the tree itself.
    screen::Screen s({program, tour}, {.unset = {"ULEX_MODULE_PATH"}});
    ASSERT_TRUE(s.wait_for_row(23, "q quit"));
    ASSERT_TRUE(s.wait_for_row(22, "on top: Panel 3"));
    EXPECT_NE(s.row_text(0).find("vitrel tour"), std::string::npos);
    EXPECT_EQ(s.cell(1, 0).chars, "┌");
    EXPECT_NE(s.row_text(12).find("line 1 of the pad"), std::string::npos);
    s.send(screen::keys::down);
    ASSERT_TRUE(s.wait_for_row(22, "pad lines 2-10 of 100"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_FALSE(s.alt_screen());
    EXPECT_TRUE(s.termios_restored());
}

} // namespace

// Data on standard input, keys from the terminal: the pager example with
// piped lines and with a file, standard input that cannot move once curses
// has the terminal, and a program run in curses mode that leaves the screen
// as it was.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <string>
#include <thread>

namespace {

using screen::Screen;
using screen_tests::Script;

const std::string pager = SCRIPTS_DIR "/../../examples/pager.ulx";

// The pager shows rows first..first+22 of numbered lines, and its status line.
testing::AssertionResult shows_from(Screen &s, int first, const std::string &status) {
    testing::AssertionResult waited = s.wait_for_row(23, status);
    if (!waited) return waited;
    for (int row = 0; row < 23; ++row) {
        if (s.row_text(row) != std::to_string(first + row))
            return testing::AssertionFailure() << "row " << row << " is not " << first + row << "\n"
                                               << s.dump();
    }
    return testing::AssertionSuccess();
}

TEST(TerminalInput, PagerTakesPipedLinesAndKeysFromTheTerminal) {
    Screen s({"/bin/sh", "-c", "seq 100 | exec '" ULEX_BIN_DIR "/ulex' '" + pager + "'"});
    ASSERT_TRUE(shows_from(s, 1, "line 1 -- q quits"));
    s.send("j");
    ASSERT_TRUE(shows_from(s, 2, "line 2 -- q quits"));
    s.send(" ");
    ASSERT_TRUE(shows_from(s, 25, "line 25 -- q quits"));
    s.send(screen::keys::up);
    ASSERT_TRUE(shows_from(s, 24, "line 24 -- q quits"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_TRUE(s.termios_restored());
}

TEST(TerminalInput, PagerReadsAFileWhereItIsShown) {
    Script dir("");
    {
        std::ofstream out(dir.path("numbers"));
        for (int i = 1; i <= 200000; ++i) out << i << "\n";
    }
    Screen s({ULEX_BIN_DIR "/ulex", pager, dir.path("numbers")});
    ASSERT_TRUE(shows_from(s, 1, "byte 0 -- q quits"));
    s.send("jj");
    ASSERT_TRUE(shows_from(s, 3, "byte 4 -- q quits"));
    s.send("k");
    ASSERT_TRUE(shows_from(s, 2, "byte 2 -- q quits"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
}

// A file of one long line (minified data, say) opens as fast as any: the
// part of a line past what a row shows is not kept while the line is read,
// where gathering the whole of it took time growing with its square.
TEST(TerminalInput, PagerOpensAFileOfOneLongLineAtOnce) {
    Script dir("");
    {
        std::ofstream out(dir.path("long"));
        out << "start" << std::string(40 << 20, 'x') << "\nsecond\n";
    }
    Screen s({ULEX_BIN_DIR "/ulex", pager, dir.path("long")});
    ASSERT_TRUE(s.wait_for_row(23, "byte 0 -- q quits"));
    EXPECT_EQ(s.row_text(0), "start" + std::string(75, 'x'));
    EXPECT_EQ(s.row_text(1), "second");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
}

TEST(TerminalInput, InputStaysOnceCursesHasTheTerminalAndRunLeavesTheScreen) {
    Script script(
        "vitrel_init(); vitrel_noecho()\n"
        "vitrel_mvaddstr(0, 0, str(reopen_input(\"/dev/tty\")) .. \": \" .. substr(last_error(), "
        "0, "
        "60))\n"
        "let r = run([\"sh\", \"-c\", \"echo out; echo err >&2; printf '\\\\033[2J' >&2\"])\n"
        "vitrel_mvaddstr(1, 0, \"status \" .. r[\"status\"] .. \" \" .. trim(r[\"out\"]) .. "
        "\" \" .. substr(r[\"err\"], 0, 3) .. \" \" .. len(r[\"err\"]))\n"
        "vitrel_mvaddstr(2, 0, \"ready\"); vitrel_refresh()\n"
        "let k = vitrel_getch(); vitrel_mvaddstr(3, 0, \"key \" .. k); vitrel_refresh()\n"
        "vitrel_getch()\n");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(2, "ready"));
    EXPECT_EQ(s.row_text(0), "false: standard input cannot move while the terminal is in full-scr");
    EXPECT_EQ(s.row_text(1), "status 0 out err 8");
    for (int row = 3; row < 24; ++row) EXPECT_EQ(s.row_text(row), "") << s.dump();
    s.send("x");
    ASSERT_TRUE(s.wait_for_row(3, "key 120"));
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

// A program that run() starts has no terminal to open: one that writes to
// /dev/tty, or reads a password from it, would draw over the curses screen
// and take the script's keys. It is told so at once (no such device), and
// the screen stays as the script drew it.
TEST(TerminalInput, RunGivesItsProgramNoTerminal) {
    Script script(
        "vitrel_init(); vitrel_noecho(); vitrel_mvaddstr(5, 0, \"kept\")\n"
        "let r = run([\"sh\", \"-c\", \"if printf 'SCRIBBLE' >/dev/tty; then echo reached; "
        "else echo none; fi\"])\n"
        "vitrel_mvaddstr(0, 0, \"tty \" .. trim(r[\"out\"])); vitrel_refresh()\n"
        "vitrel_getch()\n");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "tty "));
    EXPECT_EQ(s.row_text(0), "tty none");
    EXPECT_EQ(s.row_text(5), "kept");
    for (int row = 0; row < 24; ++row)
        EXPECT_EQ(s.row_text(row).find("SCRIBBLE"), std::string::npos) << s.dump();
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
}

// read_line() of a terminal in curses mode would wait for a newline that
// Enter no longer sends, with nothing echoed: it warns and gives null at once,
// for standard input and for /dev/tty opened as a file; the screen's own
// reads go on. Once curses mode has ended, a line is read again.
TEST(TerminalInput, ReadLineRefusesATerminalInCursesMode) {
    Script script(
        "let tty = open(\"/dev/tty\", \"r\")\n"
        "vitrel_init(); vitrel_noecho()\n"
        "let a = read_line(); let b = read_line(tty)\n"
        "vitrel_mvaddstr(0, 0, \"read \" .. kind(a) .. \" \" .. kind(b)); vitrel_refresh()\n"
        "let k = vitrel_getch()\n"
        "vitrel_end()\n"
        "print(\"key \", k)\n"
        "print(\"line \", read_line())\n");
    Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "read "));
    EXPECT_EQ(s.row_text(0), "read null null");
    s.send("x");
    ASSERT_TRUE(s.wait_for_text("key 120"));
    s.send("typed\r");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_NE(s.text().find("line typed"), std::string::npos) << s.dump();
    std::string log = script.log();
    size_t warned = 0;
    for (size_t at = log.find("read_line(): reads from a terminal in full-screen mode");
         at != std::string::npos; at = log.find("read_line(): reads", at + 1))
        ++warned;
    EXPECT_EQ(warned, 2u) << log;
}

// Ctrl-C while run() waits for a program that never ends, and ignores the
// signal the terminal sends it too: the program is ended all the same, and
// the script stops, with the terminal given back.
TEST(TerminalInput, CtrlCEndsARunAndItsProgram) {
    Script script(
        "vitrel_init(); vitrel_noecho(); vitrel_mvaddstr(0, 0, \"ready\"); vitrel_refresh()\n"
        "run([\"sh\", \"-c\", \"trap '' INT; echo $$ > child; exec sleep 30\"])\n");
    Screen s(script.argv(), screen::Options{.cwd = script.path("")});
    ASSERT_TRUE(s.wait_for_row(0, "ready"));
    ASSERT_TRUE(s.wait_until([&] { return !support::file_text(script.path("child")).empty(); },
                             "the program started"));
    s.send(screen::keys::ctrl_c);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::killed_by(SIGINT));
    EXPECT_TRUE(s.termios_restored());
    pid_t child = std::stoi(support::file_text(script.path("child")));
    EXPECT_NE(kill(child, 0), 0) << "the program still runs";
}

// The program run() starts is in a session of its own, so ending the
// script's process group (as the tape player does) does not reach it: it is
// killed when the script's process goes, however that goes.
TEST(TerminalInput, RunsProgramGoesWithTheScript) {
    Script script(
        "vitrel_init(); vitrel_noecho(); vitrel_mvaddstr(0, 0, \"ready\"); vitrel_refresh()\n"
        "run([\"sh\", \"-c\", \"echo $$ > child; exec sleep 30\"])\n");
    Screen s(script.argv(), screen::Options{.cwd = script.path("")});
    ASSERT_TRUE(s.wait_for_row(0, "ready"));
    ASSERT_TRUE(s.wait_until([&] { return !support::file_text(script.path("child")).empty(); },
                             "the program started"));
    pid_t child = std::stoi(support::file_text(script.path("child")));
    ASSERT_EQ(kill(-s.pid(), SIGKILL), 0);
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::killed_by(SIGKILL));
    // The child is not ours to reap: gone means no such process, or a zombie
    // waiting for whoever took it on.
    auto gone = [&] {
        if (kill(child, 0) != 0) return true;
        std::string stat = support::file_text("/proc/" + std::to_string(child) + "/stat");
        size_t paren = stat.rfind(')');
        return paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'Z';
    };
    // The script has ended, so the screen's waits would not wait: a loop of its own.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!gone() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(gone()) << "the program " << child << " outlived the script";
}

} // namespace

// Screen tests: run a program under a pseudo-terminal, feed what it writes to an emulated
// terminal (libvterm), type keys and mouse events as terminal bytes, and read the screen back.
// The terminal is ulex's own (the tape player's); this adds the waits and checks of a test.
#pragma once

#include "emulated_terminal.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/types.h>

// <curses.h> declares `struct screen`, which cannot share the global scope with this namespace:
// a file using the harness leaves curses out (screen tests check the emulated terminal, not
// curses values).
namespace screen {

using Timeout = std::chrono::milliseconds;
inline constexpr Timeout default_timeout{5000};

// Bytes a terminal sends for keys with keypad mode on (TERM xterm and xterm-256color).
// Send each constant in one send() call: split sequences arrive as separate keys.
namespace keys {
inline constexpr std::string_view up = "\x1bOA";
inline constexpr std::string_view down = "\x1bOB";
inline constexpr std::string_view right = "\x1bOC";
inline constexpr std::string_view left = "\x1bOD";
inline constexpr std::string_view home = "\x1bOH";
inline constexpr std::string_view end = "\x1bOF";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view del = "\x1b[3~";
inline constexpr std::string_view page_up = "\x1b[5~";
inline constexpr std::string_view page_down = "\x1b[6~";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f2 = "\x1bOQ";
inline constexpr std::string_view f3 = "\x1bOR";
inline constexpr std::string_view f4 = "\x1bOS";
inline constexpr std::string_view f5 = "\x1b[15~";
inline constexpr std::string_view f6 = "\x1b[17~";
inline constexpr std::string_view f7 = "\x1b[18~";
inline constexpr std::string_view f8 = "\x1b[19~";
inline constexpr std::string_view f9 = "\x1b[20~";
inline constexpr std::string_view f10 = "\x1b[21~";
inline constexpr std::string_view f11 = "\x1b[23~";
inline constexpr std::string_view f12 = "\x1b[24~";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view enter = "\r";
// A lone ESC reaches a curses program only after its ESCDELAY (1000 ms unless the test sets
// Options::env {"ESCDELAY", "25"}).
inline constexpr std::string_view escape = "\x1b";
// Raises SIGINT in the program while the terminal's ISIG mode is on (cooked and cbreak mode).
inline constexpr std::string_view ctrl_c = "\x03";
} // namespace keys

// Button codes of the SGR mouse encoding; the modifiers and motion are added to a button.
namespace mouse {
inline constexpr int left = 0;
inline constexpr int middle = 1;
inline constexpr int right = 2;
inline constexpr int wheel_up = 64;
inline constexpr int wheel_down = 65;
inline constexpr int shift = 4;
inline constexpr int alt = 8;
inline constexpr int ctrl = 16;
inline constexpr int motion = 32;
} // namespace mouse

// The bytes of a button press or release at column x, row y (both 0-based), for send().
// Throws std::invalid_argument for a negative position or button.
std::string mouse_press(int x, int y, int button = mouse::left);
std::string mouse_release(int x, int y, int button = mouse::left);

struct Options {
    int rows = 24;
    int cols = 80;
    // Set in the program's environment after the cleaning, overriding it (e.g. {"ESCDELAY", "25"}
    // or {"TERM", "dumb"}).
    std::vector<std::pair<std::string, std::string>> env{};
    // Removed from the program's environment after the cleaning (e.g. "TERM").
    std::vector<std::string> unset{};
    // Working directory of the program; empty keeps the test's.
    std::string cwd{};
};

// One cell of the emulated screen, as the emulated terminal reads it. A colour is a palette
// index, or 0x1000000 | 0xRRGGBB for a direct colour; nullopt for the default.
using Cell = ulex::cli::TerminalCell;

struct Position {
    int row = 0;
    int col = 0;
    bool operator==(const Position &) const = default;
};

// How the program ended: a normal exit with its code, or the signal that killed it.
using ExitStatus = ulex::cli::ProgramEnd;
inline ExitStatus exited(int code) { return {code, 0}; }
inline ExitStatus killed_by(int signal) { return {-1, signal}; }
inline void PrintTo(const Position &p, std::ostream *out) {
    *out << "(" << p.row << ", " << p.col << ")";
}

// One program on one emulated terminal, for one test. The program gets a fresh pseudo-terminal
// of the given size as its controlling terminal and standard streams, and a cleaned environment:
// NCURSES_NO_UTF8_ACS, ESCDELAY, LINES, COLUMNS, TERMINFO*, TERMCAP, LANG and LC_* removed,
// TERM=xterm-256color and LC_ALL=C.UTF-8, then Options::env and Options::unset applied.
//
// Every wait keeps reading the program's output (a program blocks once the pty buffer is full)
// and returns an AssertionResult: false on timeout, or as soon as the program has ended without
// the condition holding, with the framed screen in its message. Reading functions show the
// state after the last read; they do not read by themselves. The destructor kills (SIGKILL) and
// reaps a program that is still running. A typical test:
//
//     screen::Screen s({ULEX_BIN_DIR "/ulex", TESTS_SOURCE_DIR "/module/scripts/keys.ulx"});
//     ASSERT_TRUE(s.wait_for_text("ready"));   // typed before this, keys echo as plain text
//     s.send(screen::keys::up);
//     ASSERT_TRUE(s.wait_for_row(1, "259"));
//     EXPECT_TRUE(s.cell(0, 0).bold);
//     s.send("q");
//     ASSERT_TRUE(s.wait_exit());
//     EXPECT_EQ(s.exit_status(), screen::exited(0));
//     EXPECT_TRUE(s.termios_restored());
//
// ULEX_BIN_DIR (the build's program directory) and TESTS_SOURCE_DIR (the source tree's tests/)
// are defined for every target that links screen_harness.
class Screen {
  public:
    // argv[0] is looked up in PATH when it has no slash. Throws std::invalid_argument for an
    // empty argv or a size below 1x1, std::system_error when the pty or process cannot be made.
    // A program that cannot be executed exits with code 127 and a message in output().
    explicit Screen(std::vector<std::string> argv, Options options = {});
    Screen(const Screen &) = delete;
    Screen &operator=(const Screen &) = delete;

    // Writes the bytes to the terminal in one write (as a terminal sends one key). Keeps reading
    // the program's output while the terminal's input buffer is full.
    void send(std::string_view bytes);

    // Gives the terminal a new size as a terminal window does when it is resized: the emulated
    // screen (both its normal and alternate buffers) and the pseudo-terminal's window size,
    // whose change signals the program (SIGWINCH to the terminal's foreground group). First waits
    // (adding a failure after the default timeout) until the program has read every byte sent and
    // sleeps waiting for more: ncurses misses a SIGWINCH that arrives while it is between a screen
    // update and its next read. Throws std::invalid_argument for a size below 1x1 or above the
    // limit.
    void resize(int rows, int cols);

    // Reads everything the program has written so far into the emulated screen; returns whether
    // anything was read. Reaps the program once it has ended.
    bool pump();

    [[nodiscard]] testing::AssertionResult wait_for_text(std::string_view text,
                                                         Timeout timeout = default_timeout);
    // Waits until row_text(row) contains the text.
    [[nodiscard]] testing::AssertionResult wait_for_row(int row, std::string_view text,
                                                        Timeout timeout = default_timeout);
    // Waits until the condition, checked after every read, holds; `what` names it in the message.
    [[nodiscard]] testing::AssertionResult wait_until(std::function<bool()> condition,
                                                      std::string_view what = "the condition",
                                                      Timeout timeout = default_timeout);
    // Waits until the program has ended and its last output has been read; then exit_status()
    // tells how it ended.
    [[nodiscard]] testing::AssertionResult wait_exit(Timeout timeout = default_timeout);
    // nullopt while the program runs.
    std::optional<ExitStatus> exit_status() const;

    // The program's process id, e.g. to send it a signal; it leads its own process group.
    pid_t pid() const { return terminal_.pid(); }
    int rows() const { return terminal_.rows(); }
    int cols() const { return terminal_.cols(); }
    // The row as UTF-8 with trailing blanks removed. Throws std::out_of_range outside the screen.
    std::string row_text(int row) const;
    // The characters of count cells from (row, col), blanks included. Throws std::out_of_range
    // outside the screen.
    std::string chars(int row, int col, int count) const;
    // All rows, each as row_text, joined by '\n'.
    std::string text() const;
    // Throws std::out_of_range outside the screen.
    Cell cell(int row, int col) const;
    Position cursor() const;
    bool alt_screen() const { return terminal_.alt_screen(); }
    bool cursor_visible() const { return terminal_.cursor_visible(); }
    // Every byte the program wrote, standard error included (it shares the terminal).
    const std::string &output() const { return terminal_.output(); }
    // The screen in a numbered frame, with the cursor and the program's state, for messages.
    std::string dump() const;

    // Whether the terminal's modes (input, output, control and local flags, and the control
    // characters) are back to those the terminal had before the program started. Fails with the
    // differences, or while the program is still running.
    [[nodiscard]] testing::AssertionResult termios_restored() const;

  private:
    testing::AssertionResult wait(const std::function<bool()> &condition, std::string_view what,
                                  Timeout timeout);
    void check_inside(int row, int col) const;

    ulex::cli::EmulatedTerminal terminal_;
};

} // namespace screen

namespace ulex::cli {
inline void PrintTo(const ProgramEnd &end, std::ostream *out) { *out << describe(end); }
} // namespace ulex::cli

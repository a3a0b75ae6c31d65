// A program on an emulated terminal: it runs in a child on a pseudo-terminal
// whose output drives libvterm; keys, clicks and resizes go in as a terminal
// sends them, and the screen is read back. The tape player and the screen
// tests both drive programs through it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <termios.h>
#include <utility>
#include <vector>

#include <sys/types.h>

struct VTerm;
struct VTermScreen;

namespace ulex::cli {

// One cell of the emulated screen.
struct TerminalCell {
    std::string chars; // UTF-8; " " for a blank cell, "" for the right half of a wide character
    int width = 1;     // 2 for a wide character, 0 for its right half
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool blink = false;
    bool reverse = false;
    // A palette index (0-255), or direct_colour | 0xRRGGBB; nullopt for the default colour.
    std::optional<uint32_t> fg;
    std::optional<uint32_t> bg;
};
inline constexpr uint32_t direct_colour = 0x1000000;

// How the program ended: its exit code, or the signal that killed it.
struct ProgramEnd {
    int code = -1;  // -1 when a signal ended it
    int signal = 0; // 0 for a normal exit
    bool operator==(const ProgramEnd &) const = default;
};
// "exited with code 3", "was killed by signal 9 (Killed)".
std::string describe(const ProgramEnd &end);

// libvterm numbers the wheel as buttons 4 (up) and 5 (down).
enum class MouseButton { Left = 1, Middle = 2, Right = 3, WheelUp = 4, WheelDown = 5 };

// Whether the program has turned mouse reports on (DEC private modes 9, 1000, 1002, 1003), read
// from its output: libvterm follows the report encoding (1006 for SGR) but encodes a click in
// any mode, even with reports off.
class MouseReporting {
  public:
    void feed(std::string_view bytes);
    bool on() const { return modes_ != 0; }

  private:
    void apply(bool set);
    enum class State { Ground, Escape, Csi, Ignore } state_ = State::Ground;
    bool private_ = false;
    std::vector<int> params_;
    unsigned modes_ = 0; // one bit per tracking mode
};

struct TerminalOptions {
    // Set in the program's environment after the cleaning, overriding it.
    std::vector<std::pair<std::string, std::string>> env{};
    // Removed from the program's environment after the cleaning.
    std::vector<std::string> unset{};
    // Working directory of the program; empty keeps this one.
    std::string cwd{};
    // The program's standard error goes to diagnostics() instead of the terminal.
    bool stderr_apart = false;
    // output() keeps every byte the program writes to the terminal.
    bool keep_output = false;
    // Starts the message of a program that cannot be started.
    std::string name = "ulex";
};

class EmulatedTerminal {
  public:
    static constexpr int max_size = 1000;
    // Throws std::invalid_argument for a size outside 1x1 to max_size.
    static void check_size(int rows, int cols);

    // Throws std::invalid_argument for a size outside 1x1 to max_size, std::runtime_error when
    // the emulator cannot be made.
    EmulatedTerminal(int rows, int cols);
    ~EmulatedTerminal();
    EmulatedTerminal(const EmulatedTerminal &) = delete;
    EmulatedTerminal &operator=(const EmulatedTerminal &) = delete;

    // Runs argv (argv[0] looked up in PATH when it has no slash) on the terminal, as its
    // controlling terminal and standard streams, in a cleaned environment: NCURSES_NO_UTF8_ACS,
    // ESCDELAY, LINES, COLUMNS, TERMINFO*, TERMCAP, LANG and LC_* removed, TERM=xterm-256color
    // and LC_ALL=C.UTF-8, then the options' env and unset applied. False with the reason (and
    // errno) when the terminal or process cannot be made; a program that cannot be executed
    // exits with code 127 and says why on its standard error.
    bool start(const std::vector<std::string> &argv, const TerminalOptions &options,
               std::string &error);

    // Writes the bytes as a terminal sends one key, reading the program's output meanwhile.
    // False with the reason when the program does not take them within the timeout or has
    // ended.
    bool send(std::string_view bytes, std::string &error,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(5000));
    // The bytes the terminal sends for a libvterm key in the modes the program set (cursor keys,
    // keypad).
    std::string key_bytes(int vterm_key);
    // The bytes of a press and release at column COL, row ROW (0-based) in the mouse encoding
    // the program asked for (SGR or X10); nullopt while it has no mouse reports turned on.
    std::optional<std::string> click_bytes(int col, int row, MouseButton button);
    // Gives the pseudo-terminal and the emulator the new size at once; the program gets
    // SIGWINCH. See wait_idle for when a program can take it.
    void resize(int rows, int cols);

    // Reads everything the program has written so far; reaps it once it has ended. Returns
    // whether anything was read.
    bool pump();
    // Polls the program's output until the condition holds, the program has ended and its
    // terminal is closed, or the timeout passes; returns whether the condition held.
    bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds timeout);
    // Waits until the program sleeps waiting for input with none left unread, seen twice a
    // poll apart (it has drawn all it will for what it was sent), or has ended. ncurses sees
    // SIGWINCH only when it interrupts a read or at the start of a screen update, so a resize
    // waits for this first.
    bool wait_idle(std::chrono::milliseconds timeout);
    // Kills the program's process group and reaps it. A program that ends by itself takes its
    // process group with it too.
    void kill_program();

    bool finished() const { return end_.has_value() && hung_up_ && errors_ < 0; }
    const std::optional<ProgramEnd> &end() const { return end_; }
    pid_t pid() const { return pid_; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Inside the screen only.
    TerminalCell cell(int row, int col) const;
    // The row as UTF-8 with trailing blanks removed.
    std::string row_text(int row) const;
    // All rows, each as row_text, joined by '\n'.
    std::string text() const;
    // Every cell of every row, each row numbered, inside a border; no newline after the last
    // line. For messages that show the screen.
    std::string framed() const;
    // framed() under one line of the terminal's state: "screen 24x80 (rows x columns), cursor
    // (5, 10) hidden, alternate screen, PROGRAM running" (or how it ended), PROGRAM naming it
    // ("the script").
    std::string state(std::string_view program) const;
    int cursor_row() const;
    int cursor_col() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    const std::string &output() const { return output_; }
    // What the program wrote to its standard error, with TerminalOptions::stderr_apart.
    const std::string &diagnostics() const { return diagnostics_; }
    // The terminal's modes before the program started, and now (false when they cannot be read).
    const termios &initial_modes() const { return initial_modes_; }
    bool current_modes(termios &modes) const;

  private:
    struct Callbacks;
    friend struct Callbacks;
    struct FreeVTerm {
        void operator()(VTerm *vt) const;
    };

    void read_available();
    void close_diagnostics();
    bool write_pending(std::string &error);
    void reap(bool block);
    bool input_taken() const;
    bool waiting_for_input() const;

    int rows_;
    int cols_;
    int master_ = -1;
    int errors_ = -1; // the reading end of the program's standard error, when apart
    pid_t pid_ = -1;
    bool hung_up_ = false;
    bool keep_output_ = false;
    std::string name_;
    std::optional<ProgramEnd> end_;
    termios initial_modes_{};
    std::unique_ptr<VTerm, FreeVTerm> vt_;
    VTermScreen *vt_screen_ = nullptr;
    // What the emulator sends to the program (answers to its queries, keys, mouse reports) and
    // the terminal has not yet taken.
    std::string pending_;
    bool alt_screen_ = false;
    bool cursor_visible_ = true;
    MouseReporting mouse_;
    std::string output_;
    std::string diagnostics_;
    size_t diagnostics_dropped_ = 0;
    size_t bytes_read_ = 0;
};

} // namespace ulex::cli

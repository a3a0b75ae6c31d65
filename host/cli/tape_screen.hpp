// The tape player's terminal: the script runs in a child on a pseudo-terminal
// whose output drives an emulated terminal (libvterm); keys, clicks and
// resizes go in as a terminal sends them, and the screen is read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

struct VTerm;
struct VTermScreen;

namespace ulex::cli {

// One cell of the emulated screen.
struct ScreenCell {
    std::string chars; // UTF-8; " " for a blank cell, "" for the right half of a wide character
    int width = 1;     // 2 for a wide character, 0 for its right half
    bool bold = false;
    bool underline = false;
    bool italic = false;
    bool reverse = false;
    // A palette index (0-255), or direct_colour | 0xRRGGBB; nullopt for the default colour.
    std::optional<uint32_t> fg;
    std::optional<uint32_t> bg;
};
inline constexpr uint32_t direct_colour = 0x1000000;

// How the script ended: its exit code, or the signal that killed it.
struct ScriptEnd {
    int code = -1;  // -1 when a signal ended it
    int signal = 0; // 0 for a normal exit
};
std::string describe(const ScriptEnd &end);

enum class MouseButton { Left = 1, Middle = 2, Right = 3 };

// Whether the script has turned mouse reports on (DEC private modes 9, 1000, 1002, 1003), read
// from its output: libvterm follows the report encoding (1006 for SGR) but reports a click in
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

class TapeScreen {
  public:
    // Throws std::runtime_error when the emulator cannot be made.
    TapeScreen(int rows, int cols);
    ~TapeScreen();
    TapeScreen(const TapeScreen &) = delete;
    TapeScreen &operator=(const TapeScreen &) = delete;

    // Runs PROGRAM with ARGS (args[0] included) on the terminal, with TERM=xterm-256color, a UTF-8
    // locale and the terminal's size; its standard error goes to diagnostics() instead, as a
    // real terminal shows what a full-screen program reports only after it. False with the
    // reason when the terminal or process cannot be made; a program that cannot be executed
    // exits with code 127 and says why in diagnostics().
    bool start(const std::string &program, const std::vector<std::string> &args,
               std::string &error);

    // Writes the bytes as a terminal sends one key, reading the script's output meanwhile.
    // False with the reason when the script no longer takes input.
    bool send(std::string_view bytes, std::string &error);
    // A key as the terminal sends it in the modes the script set (cursor keys, keypad).
    bool send_key(int vterm_key, std::string &error);
    // A press and release at column COL, row ROW (0-based) in the mouse encoding the script asked
    // for (SGR or X10). False when the script has turned no mouse reports on, or is gone.
    bool click(int col, int row, MouseButton button, std::string &error);
    // Waits for the script to take its input and wait for more, then gives the terminal, its
    // pseudo-terminal and the emulator the new size; the script gets SIGWINCH.
    void resize(int rows, int cols);

    // Reads everything the script has written so far; reaps it once it has ended.
    void pump();
    // Polls the script's output until the condition holds, the script has ended and its terminal
    // is closed, or the timeout passes; returns whether the condition held.
    bool wait_until(const std::function<bool()> &condition, std::chrono::milliseconds timeout);
    // Whether the script sleeps waiting for input with none left unread, seen twice a poll
    // apart: it has drawn all it will draw for what it was sent.
    bool wait_idle(std::chrono::milliseconds timeout);
    // Kills the script's process group and reaps it.
    void kill_script();

    bool finished() const { return end_.has_value() && hung_up_ && errors_ < 0; }
    // What the script wrote to its standard error.
    const std::string &diagnostics() const { return diagnostics_; }
    const std::optional<ScriptEnd> &end() const { return end_; }

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    ScreenCell cell(int row, int col) const;
    // The row as UTF-8 with trailing blanks removed.
    std::string row_text(int row) const;
    // All rows, each as row_text, joined by '\n'.
    std::string text() const;
    int cursor_row() const;
    int cursor_col() const;
    bool cursor_visible() const { return cursor_visible_; }
    bool alt_screen() const { return alt_screen_; }
    // The screen in a numbered frame with the cursor and the script's state, for messages.
    std::string framed() const;

  private:
    struct Callbacks;
    friend struct Callbacks;
    struct FreeVTerm {
        void operator()(VTerm *vt) const;
    };

    void read_available();
    bool write_pending(std::string &error);
    void reap(bool block);
    bool input_taken() const;
    bool waiting_for_input() const;

    int rows_;
    int cols_;
    int master_ = -1;
    int errors_ = -1; // the reading end of the script's standard error
    pid_t pid_ = -1;
    bool hung_up_ = false;
    std::optional<ScriptEnd> end_;
    std::unique_ptr<VTerm, FreeVTerm> vt_;
    VTermScreen *vt_screen_ = nullptr;
    // What the emulator sends to the script (answers to its queries, keys, mouse reports) and
    // the terminal has not yet taken.
    std::string pending_;
    bool alt_screen_ = false;
    bool cursor_visible_ = true;
    MouseReporting mouse_;
    std::string diagnostics_;
    size_t diagnostics_dropped_ = 0;
};

} // namespace ulex::cli

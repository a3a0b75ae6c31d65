// Tapes: a text file of one command a line that drives a script on an
// emulated terminal (keys, text, clicks, resizes) and checks and records what
// the screen shows. This file reads them; tape_player.cpp plays them.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulex::cli {

enum class TapeAction { Wait, Type, Key, Click, Resize, Sleep, Expect, Snapshot };

struct TapeCommand {
    TapeAction action;
    int line;                          // in the tape file, from 1
    std::string source;                // the command as written, for messages
    std::string text;                  // wait, type, expect: the text; snapshot: the name
    int key = 0;                       // key: a libvterm key code, or 0 for the bytes in `text`
    int col = 0, row = 0;              // click: the position (0-based)
    int cols = 0, rows = 0;            // resize
    int button = 1;                    // click: 1 left, 2 middle, 3 right
    std::chrono::milliseconds time{0}; // wait: the timeout; sleep: how long
};

struct Tape {
    int cols = 80;
    int rows = 24;
    std::vector<TapeCommand> commands;
};

inline constexpr std::chrono::milliseconds default_wait{5000};

// The words of a command line after its name (tape.cpp's own type).
struct TapeWords;

// A command a tape may hold: the parser, the messages and the help all come from its row.
struct TapeCommandRow {
    std::string_view name;
    TapeAction action;     // what it does when played (size's is none: it sizes the tape)
    std::string_view form; // its arguments as the help and the errors show them
    size_t least, most;    // how many arguments it takes
    bool (*parse)(const TapeWords &, TapeCommand &, std::string &);
    std::string_view help;
};
std::span<const TapeCommandRow> tape_command_table();
// The names `key` takes, for the help and its error: "Enter, Tab, ..., F1-F12, Ctrl-A..Ctrl-Z
// or one printable character".
std::string key_names();
// How times are written and their limit: "a time such as 500ms, 2s or 1.5s, 10 min at most".
std::string time_form();

// Reads the tape's text; on a fault, false with "LINE: MESSAGE" in error.
bool parse_tape(const std::string &source, Tape &tape, std::string &error);

// A tape is a short text: one past this size is refused (and /dev/zero never fills memory).
inline constexpr size_t tape_limit = 1 << 20;

// Runs the program (this ulex) with ARGS on an emulated terminal and plays the tape, read from
// TAPE_PATH (which messages name); snapshots go to OUT_DIR. Returns the script's status, 1 for a
// failed wait or expect; a script killed by a signal makes the player die by it too.
int play_tape(const std::string &tape_path, const Tape &tape, const std::string &out_dir,
              const std::vector<std::string> &args);

} // namespace ulex::cli

// The tape player lives in a library of its own, loaded only when a tape is
// played, so that a plain run never loads the terminal emulator (libvterm).
// The program reads the tape first: one it cannot read loads nothing.
#pragma once

#include "cli/tape.hpp"

#include <string>
#include <vector>

namespace ulex::cli {

// The entry point the player's library exports, by this name.
inline constexpr const char *play_tape_symbol = "ulex_play_tape";
using PlayTape = int (*)(const std::string &tape_path, const Tape &tape, const std::string &out_dir,
                         const std::vector<std::string> &args);

// Reads the tape (2 with a message when it cannot be read), loads the player from the
// installation (beside the program, in the build tree too; 1 with a message when it cannot be
// loaded) and plays the tape as play_tape does.
int load_and_play_tape(const std::string &tape_path, const std::string &out_dir,
                       const std::vector<std::string> &args);

} // namespace ulex::cli

// The tape player lives in a library of its own, loaded only when a tape is
// played, so that a plain run never loads the terminal emulator (libvterm).
#pragma once

#include <string>
#include <vector>

namespace ulex::cli {

// The entry point the player's library exports, by this name.
inline constexpr const char *play_tape_symbol = "ulex_play_tape";
using PlayTape = int (*)(const std::string &tape_path, const std::string &out_dir,
                         const std::vector<std::string> &args);

// Loads the player from the installation (beside the program, in the build tree too) and plays
// the tape as play_tape does; 1 with a message when the player cannot be loaded.
int load_and_play_tape(const std::string &tape_path, const std::string &out_dir,
                       const std::vector<std::string> &args);

} // namespace ulex::cli

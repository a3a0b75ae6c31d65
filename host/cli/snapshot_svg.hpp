// A picture of the emulated screen as SVG: each cell's character, colours
// (the 256-colour palette and direct colours), bold, italic, underline and
// reverse, and the cursor. The same screen always gives the same bytes.
#pragma once

#include "cli/emulated_terminal.hpp"

#include <string>

namespace ulex::cli {

std::string snapshot_svg(const EmulatedTerminal &screen);

} // namespace ulex::cli

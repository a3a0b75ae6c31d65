// Diagnostics raised while a module has the terminal in a full-screen mode
// would vanish with that screen: the program holds them and prints them later.
#pragma once

namespace ulex::cli {

// From now on, a diagnostic bound for stderr is held while stderr is a
// terminal with canonical input or echo turned off.
void hold_diagnostics_in_screen_mode();
// Prints what is held, in the order raised, on stderr.
void release_held_diagnostics();

} // namespace ulex::cli

// SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT: a last-moment handler
// that gives the terminal back and prints the held diagnostics before the
// signal's own action (a core dump where there would be one) ends the program.
#pragma once

#include <string_view>

namespace ulex::cli {

// At program start, before any module: remembers the terminal's modes (the
// program changes none of them itself, so they are those curses mode began
// from) and installs the handler for the signals not inherited as ignored.
void catch_fatal_signals();
// The held diagnostics, copied into memory the handler can read as it is:
// each line as it is held, each one dropped counted, and forgetting them all
// once they have been printed.
void fatal_copy_held(std::string_view line);
void fatal_count_dropped();
void fatal_forget_held();

} // namespace ulex::cli

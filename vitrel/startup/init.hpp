// Entering and leaving curses mode: vitrel_init and vitrel_end.
#pragma once

#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_init(ulex_call_frame *frame, ulex_value *result);
// endwin while curses mode is on; once it is off, only the shell's modes put
// back where a mode routine has applied program modes since (startup/end.cpp).
int end_curses();
// The descriptor of the terminal ncurses writes to and sets the modes of.
int terminal_descriptor();

inline constexpr ulex_function_entry kStartupRows[] = {
    row("vitrel_init", vitrel_init),
    row("vitrel_end", bind<"", &end_curses, Guarded, Int>),
};

} // namespace vitrel

// Entering and leaving curses mode: vitrel_init and vitrel_end.
#pragma once

#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_init(ulex_call_frame *frame, ulex_value *result);
// endwin once: while curses mode is already ended, OK without writing to the terminal.
int end_curses();

inline constexpr ulex_function_entry kStartupRows[] = {
    row("vitrel_init", vitrel_init),
    row("vitrel_end", bind<"", &end_curses, Guarded, Int>),
};

} // namespace vitrel

// The queries that return text from the standard screen and the terminal: the
// erase and kill characters, the character under the cursor, the rest of the
// cursor's line, and the terminal's names.
#pragma once

#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_instr(ulex_call_frame *frame, ulex_value *result);
// The type-spec the handler parses with, which its row checks.
inline constexpr Spec kInstrSpec = "z/";

inline constexpr ulex_function_entry kTextQueryRows[] = {
    row("vitrel_erasechar", bind<"", &erasechar, Guarded, LowByte>),
    row("vitrel_inch", bind<"", &inch, Guarded, LowByte>),
    row("vitrel_killchar", bind<"", &killchar, Guarded, LowByte>),
    row<kInstrSpec, 1>("vitrel_instr", vitrel_instr),
    row("vitrel_termname", bind<"", &termname, Guarded, Text<15>>),
    row("vitrel_longname", bind<"", &longname, Guarded, Text<128>>),
};

} // namespace vitrel

// The colour functions: starting colour, the terminal's colour abilities,
// defining and reading back pairs and colours, and the pair the standard
// screen or a window draws in.
#pragma once

#include "functions/routines.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

void vitrel_color_content(ulex_call_frame *frame, ulex_value *result);
void vitrel_pair_content(ulex_call_frame *frame, ulex_value *result);
// The type-specs the handlers parse with, which their rows check.
inline constexpr Spec kColorContentSpec = "lz/z/z/";
inline constexpr Spec kPairContentSpec = "lz/z/";

inline constexpr ulex_function_entry kColourRows[] = {
    row("vitrel_color_set", bind<"l", &routines::color_set, Guarded, Int>),
    row("vitrel_has_colors", bind<"", &has_colors, Guarded, Boolean>),
    row("vitrel_init_pair", bind<"lll", &init_pair, Guarded, Int>),
    row<kColorContentSpec, 0, 1, 1, 1>("vitrel_color_content", vitrel_color_content),
    row<kPairContentSpec, 0, 1, 1>("vitrel_pair_content", vitrel_pair_content),
    row("vitrel_start_color", bind<"", &start_color, Guarded, Int>),
    row("vitrel_can_change_color", bind<"", &can_change_color, Guarded, BoolInt>),
    row("vitrel_use_default_colors", bind<"", &use_default_colors, Guarded, Int>),
    row("vitrel_init_color", bind<"llll", &init_color, Guarded, Int>),
    row("vitrel_wcolor_set", bind<"rl", &routines::wcolor_set, Unguarded, Int>),
};

} // namespace vitrel

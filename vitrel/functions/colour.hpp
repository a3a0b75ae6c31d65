// The colour functions: starting colour, the terminal's colour abilities,
// defining and reading back pairs and colours, and the pair the standard
// screen or a window draws in.
#pragma once

#include "functions/routines.hpp"
#include "startup/call_frame.hpp"

namespace vitrel {

// The type-specs of the queries that answer through the caller's variables,
// which their rows check. The outputs start at 0 and are stored whatever the
// routine returns, so a refused query leaves 0 in every variable.
inline constexpr Spec kColorContentSpec = "lz/z/z/";
inline constexpr Spec kPairContentSpec = "lz/z/";

inline constexpr ulex_function_entry kColourRows[] = {
    row("vitrel_color_set", bind<"l", &routines::color_set, Guarded, Int>),
    row("vitrel_has_colors", bind<"", &has_colors, Guarded, Boolean>),
    row("vitrel_init_pair", bind<"lll", &init_pair, Guarded, Int>),
    row<kColorContentSpec, 0, 1, 1, 1>("vitrel_color_content",
                                       bind<kColorContentSpec, &color_content, Guarded, Int>),
    row<kPairContentSpec, 0, 1, 1>("vitrel_pair_content",
                                   bind<kPairContentSpec, &pair_content, Guarded, Int>),
    row("vitrel_start_color", bind<"", &start_color, Guarded, Int>),
    row("vitrel_can_change_color", bind<"", &can_change_color, Guarded, BoolInt>),
    row("vitrel_use_default_colors", bind<"", &use_default_colors, Guarded, Int>),
    row("vitrel_init_color", bind<"llll", &init_color, Guarded, Int>),
    row("vitrel_wcolor_set", bind<"rl", &routines::wcolor_set, Unguarded, Int>),
};

} // namespace vitrel

// The initialisation guard: most script functions refuse to reach curses on a
// thread where vitrel_init never ran. Policies for the call frame's guard step.
#pragma once

#include "module/curses.hpp"
#include "module/globals.hpp"

namespace vitrel {

inline constexpr const char *kGuardMessage =
    "You must initialize vitrel via vitrel_init(), before calling any vitrel functions.";

struct Guarded {
    static bool pass(ulex_value *result) {
        if (initialized() != 0) return true;
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING, "%s", kGuardMessage);
        ulex_set_false(result);
        return false;
    }
};

struct Unguarded {
    static bool pass(ulex_value *) { return true; }
};

} // namespace vitrel

// The constants the module registers: the startup constants here, the
// deferred ones (STDSCR, line drawing) in startup/deferred_constants.
#pragma once

#include <cstddef>

namespace vitrel {

void register_startup_constants();

} // namespace vitrel

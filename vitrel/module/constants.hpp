// The constants the module registers: the startup constants here; the
// deferred ones (STDSCR, line drawing) are registered by vitrel_init
// (startup/init.cpp).
#pragma once

#include <cstddef>

namespace vitrel {

void register_startup_constants();

} // namespace vitrel

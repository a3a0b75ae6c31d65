// Request memory: blocks modules take for the request on the calling thread.
#pragma once

#include <cstddef>

namespace ulex {

struct ThreadState;

size_t free_leaked_memory(ThreadState &t); // reports a leak; returns its bytes

} // namespace ulex

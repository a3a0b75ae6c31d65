// The steps each part of the engine takes at the start and end of a request
// on the calling thread; requests.cpp runs them in order.
#pragma once

#include "thread_state.hpp"

#include <cstddef>

namespace ulex {

void destroy_request_resources(ThreadState &t); // reverse order of creation
void drop_request_constants(ThreadState &t);    // all but the persistent ones
size_t free_leaked_memory(ThreadState &t);      // reports a leak; returns its bytes
void call_request_callbacks(bool startup);      // the modules' request start-up/shut-down

} // namespace ulex

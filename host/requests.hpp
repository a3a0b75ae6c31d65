// Requests: a request is one script run on the calling thread. Several threads
// may each run requests at once; a thread may run several one after another.
#pragma once

#include <cstddef>

namespace ulex {

void request_start();
// Destroys the request's remaining resources, drops its non-persistent
// constants, and reports leaked request memory. Returns the number of bytes leaked.
size_t request_end();
void call_request_callbacks(bool startup); // the modules' request start-up/shut-down

} // namespace ulex

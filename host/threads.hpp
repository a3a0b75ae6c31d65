// What the engine keeps per thread: the request in progress (its resources,
// constants and memory), the position diagnostics name, the call in progress
// and the module blocks. One struct, so its teardown order is fixed.
#pragma once

#include "constants.hpp"

#include <ulex/ulex.h>

#include <deque>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace ulex {

struct ThreadState {
    bool in_request = false;

    // Live resources by id; ids rise in creation order.
    std::map<int32_t, ulex_resource *> resources;
    int32_t next_resource_id = 1;

    // Constants registered on this thread: those of the request and the
    // persistent ones that outlive it.
    ConstantTable constants;

    std::unordered_map<void *, size_t> memory; // request blocks and their sizes

    std::string file;
    int line = 0;
    const char *function = nullptr;   // the module function being called
    ulex_call_frame *frame = nullptr; // its arguments
    std::deque<std::string> scratch;  // texts "s" made from numbers, kept for the call

    std::vector<void *> blocks; // one per thread slot, at slot id - 1

    ThreadState() = default;
    ThreadState(const ThreadState &) = delete;
    ThreadState &operator=(const ThreadState &) = delete;
    ~ThreadState(); // runs the slot destructors first, while the rest is still there
};

ThreadState &this_thread();
// Makes the blocks of slots allocated since the thread last looked.
void ensure_thread_blocks(ThreadState &t);

} // namespace ulex

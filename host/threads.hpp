// What the engine keeps per thread: the request in progress (its resources,
// constants and memory), the position diagnostics name, the call in progress
// and the module blocks. One struct, so its teardown order is fixed.
#pragma once

#include "constants.hpp"
#include "parsed_letters.hpp"

#include <ulex/ulex.h>

#include <forward_list>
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
    // Texts "s" made from numbers, kept for the call. A list, so a text stays
    // put as more are added, and clearing an empty one costs a single test.
    std::forward_list<std::string> scratch;
    LetterCache letter_cache; // type-specs read by parameter parsing

    std::vector<void *> blocks; // one per thread slot, at slot id - 1

    ThreadState() = default;
    ThreadState(const ThreadState &) = delete;
    ThreadState &operator=(const ThreadState &) = delete;
    ~ThreadState(); // runs the slot destructors first, while the rest is still there
};

namespace detail {
// The state's address once made, reached with one load from the static TLS
// block (libulex is linked, not loaded, so initial-exec is open to it) in
// place of the dynamic lookup a thread_local object of a library costs.
[[gnu::tls_model("initial-exec")]] extern constinit thread_local ThreadState *t_state;
ThreadState &first_use();
} // namespace detail

// The calling thread's state, made on its first use.
inline ThreadState &this_thread() {
    if (ThreadState *state = detail::t_state) [[likely]]
        return *state;
    return detail::first_use();
}

// Makes the blocks of slots allocated since the thread last looked.
void ensure_thread_blocks(ThreadState &t);

} // namespace ulex

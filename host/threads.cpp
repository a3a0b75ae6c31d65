// Thread slots: modules ask for a block per thread at start-up; each thread
// gets its blocks (zeroed, then the constructor) when it first needs them and
// loses them (destructor first) when it ends.

#include "threads.hpp"

#include <cstdlib>
#include <memory>
#include <vector>

namespace ulex {
namespace {

struct Slot {
    size_t size;
    ulex_thread_ctor ctor;
    ulex_thread_dtor dtor;
};

// Written only at module start-up, before any request; read by every thread.
std::vector<Slot> g_slots;

} // namespace

namespace detail {

constinit thread_local ThreadState *t_state = nullptr;

// The state lives on the heap, owned by a thread_local pointer that deletes it
// when the thread ends. With initial-exec all of the library's TLS sits in the
// static block, which has only a little room for a library that comes in with
// a loaded module (as in the module record tests): so it stays a few bytes.
[[gnu::noinline]] ThreadState &first_use() {
    thread_local std::unique_ptr<ThreadState> owner = std::make_unique<ThreadState>();
    t_state = owner.get();
    return *owner;
}

} // namespace detail

void ensure_thread_blocks(ThreadState &t) {
    while (t.blocks.size() < g_slots.size()) {
        const Slot &slot = g_slots[t.blocks.size()];
        void *block = std::calloc(1, slot.size != 0 ? slot.size : 1);
        if (block == nullptr) std::abort();
        if (slot.ctor) slot.ctor(block);
        t.blocks.push_back(block);
    }
}

ThreadState::~ThreadState() {
    for (size_t i = blocks.size(); i-- > 0;) {
        if (g_slots[i].dtor) g_slots[i].dtor(blocks[i]);
        std::free(blocks[i]);
    }
    blocks.clear();
    detail::t_state = nullptr; // last: a slot destructor may still have asked for the state
}

} // namespace ulex

using namespace ulex;

extern "C" int moru_thread_slot_allocate(int *slot_id, size_t size, ulex_thread_ctor ctor,
                                         ulex_thread_dtor dtor) {
    g_slots.push_back({size, ctor, dtor});
    int id = static_cast<int>(g_slots.size());
    if (slot_id) *slot_id = id;
    return id;
}

extern "C" void **moru_thread_storage(void) {
    ThreadState &t = this_thread();
    // Asked on every guarded call: the blocks are nearly always made already.
    if (t.blocks.size() < g_slots.size()) [[unlikely]]
        ensure_thread_blocks(t);
    return t.blocks.data();
}

// Function values: one block holds the header and the captured values.
#include "function_value.hpp"

#include "value.hpp"

#include <cstdlib>
#include <new>

namespace ulex {

// Makes and frees function values as single malloc blocks, the header first and the captured
// values right after it; this assertion keeps those values aligned.
static_assert(sizeof(ulex_function) % alignof(ulex_value) == 0);

ulex_function *function_new(const void *callee, std::string_view label, uint32_t count) {
    void *block = std::malloc(sizeof(ulex_function) + count * sizeof(ulex_value));
    if (!block) throw std::bad_alloc();
    auto *f = new (block) ulex_function{1, count, callee, label};
    for (uint32_t i = 0; i < count; ++i) ulex_set_null(&f->captured()[i]);
    return f;
}

void function_release(ulex_function *f) {
    if (--f->refcount > 0) return;
    // Captured values lie inside the block, so they are released before it is freed.
    for (uint32_t i = 0; i < f->count; ++i) value_release(f->captured()[i]);
    std::free(f);
}

} // namespace ulex

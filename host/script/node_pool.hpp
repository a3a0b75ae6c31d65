// Memory for syntax-tree nodes. A program's trees are built and let go a
// statement or a function at a time, thousands of nodes each second: the
// nodes come from free lists of same-sized slots cut from large blocks, not
// from malloc one by one.
#pragma once

#include <cstddef>

namespace ulex::script {

// A slot of `size` bytes, from the calling thread's free list of that size.
void *take_node(std::size_t size);
// Back onto the calling thread's free list; blocks stay as long as the
// process, so a node let go on another thread than made it is still sound.
void give_node(void *node, std::size_t size) noexcept;

} // namespace ulex::script

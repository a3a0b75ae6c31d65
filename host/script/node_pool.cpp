// The node free lists: one per size, a multiple of the alignment, per thread.
// Blocks are owned by the process; what a thread let go it uses again, so
// the memory held is the most nodes alive at once.
#include "node_pool.hpp"

#include <new>

// Under AddressSanitizer every node is an allocation of its own, so that a
// node used after it was let go is caught.
#if defined(__SANITIZE_ADDRESS__)

namespace ulex::script {

void *take_node(std::size_t size) { return ::operator new(size); }
void give_node(void *node, std::size_t) noexcept { ::operator delete(node); }

} // namespace ulex::script

#else

#include <array>
#include <memory>
#include <mutex>
#include <vector>

namespace ulex::script {
namespace {

constexpr std::size_t align = alignof(std::max_align_t);
constexpr std::size_t largest = 512; // larger nodes go to operator new as they are
constexpr std::size_t per_block = 256;

struct Free {
    Free *next;
};

std::size_t rounded(std::size_t size) { return (size + align - 1) / align * align; }

// The blocks are never destroyed, so that a tree let go by a static
// object's destructor at exit still has its blocks to go back to.
std::byte *new_block(std::size_t bytes) {
    static std::mutex lock;
    static auto *blocks = new std::vector<std::unique_ptr<std::byte[]>>;
    std::lock_guard<std::mutex> hold(lock);
    return blocks->emplace_back(new std::byte[bytes]).get();
}

thread_local std::array<Free *, largest / align + 1> free_lists{};

} // namespace

void *take_node(std::size_t size) {
    if (size > largest) return ::operator new(size);
    std::size_t slot = rounded(size);
    Free *&list = free_lists[slot / align];
    if (!list) {
        std::byte *block = new_block(slot * per_block);
        for (std::size_t i = per_block; i-- > 0;) {
            auto *f = reinterpret_cast<Free *>(block + i * slot);
            f->next = list;
            list = f;
        }
    }
    Free *f = list;
    list = f->next;
    return f;
}

void give_node(void *node, std::size_t size) noexcept {
    if (size > largest) {
        ::operator delete(node);
        return;
    }
    auto *f = static_cast<Free *>(node);
    Free *&list = free_lists[rounded(size) / align];
    f->next = list;
    list = f;
}

} // namespace ulex::script

#endif

// Request memory: blocks a module takes for the request on the calling thread,
// counted so that what is not given back by the request's end is reported.
#include "memory.hpp"

#include "diagnostics.hpp"
#include "threads.hpp"

#include <cstdlib>

namespace ulex {

size_t free_leaked_memory(ThreadState &t) {
    size_t bytes = 0;
    for (auto &[block, size] : t.memory) {
        bytes += size;
        std::free(block);
    }
    size_t blocks = t.memory.size();
    t.memory.clear();
    if (blocks != 0)
        report(ULEX_SEVERITY_WARNING, "request memory leaked: " + std::to_string(bytes) +
                                          " bytes in " + std::to_string(blocks) + " blocks");
    return bytes;
}

} // namespace ulex

using namespace ulex;

extern "C" void *moru_request_alloc(size_t size) {
    void *block = std::malloc(size != 0 ? size : 1);
    if (block == nullptr) std::abort();
    this_thread().memory.emplace(block, size);
    return block;
}

// A block this request did not hand out is refused rather than freed, so a
// double free is a report and not a corrupted heap.
extern "C" void moru_request_free(void *block) {
    if (block == nullptr) return;
    if (this_thread().memory.erase(block) == 0) {
        report(ULEX_SEVERITY_WARNING, "request memory: free of a block this request does not hold");
        return;
    }
    std::free(block);
}

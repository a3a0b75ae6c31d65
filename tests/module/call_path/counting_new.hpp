// Every heap allocation of the program that includes this (once) is counted:
// C++ allocations, and malloc itself, which the engine's strings and the
// curses library use. Under AddressSanitizer, which owns malloc, only the C++
// allocations are counted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace call_path {
inline std::atomic<long> allocations{0};
}

#if defined(__SANITIZE_ADDRESS__)
#define CALL_PATH_COUNTS_MALLOC 0
#else
#define CALL_PATH_COUNTS_MALLOC 1
extern "C" void *__libc_malloc(std::size_t size);
// This program's malloc stands in for the C library's everywhere in the process.
extern "C" void *malloc(std::size_t size) {
    ++call_path::allocations;
    return __libc_malloc(size);
}
#endif

// GCC takes the inlined library deallocations for mismatched frees.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size) {
    if (!CALL_PATH_COUNTS_MALLOC) ++call_path::allocations;
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

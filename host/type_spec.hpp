// A type-spec as parameter parsing reads it (one letter per argument, with its
// flags), and the calling thread's readings kept by the spec's address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ulex {

// Four bytes, so a spec's count and first letters share a cache line with its
// address in the cache.
struct SpecLetter {
    // The one value tag the letter stores as it is (an integer for l, a string
    // for s, a resource for r, an array for a), or 0 (no tag) when every value
    // takes the general path: b, z and letters that separate.
    uint16_t direct;
    char code;
    bool separate : 1;
    bool nullable : 1;
};

// No type-spec has more letters.
struct TypeSpec {
    uint8_t count = 0;
    uint8_t required = 0;
    SpecLetter letters[16];
};

// Readings of valid type-specs by the address of their text. Modules pass
// string literals, which stay put and unchanged while the process runs, so the
// address alone tells a reading apart. Direct-mapped: a spec that collides
// with another is read again. Per thread, so it needs no lock.
class SpecCache {
  public:
    const TypeSpec *find(const char *text) const {
        const Entry &e = entries_[slot(text)];
        return e.text == text ? &e.spec : nullptr;
    }
    void keep(const char *text, const TypeSpec &spec) { entries_[slot(text)] = {text, spec}; }

  private:
    // One line holds an entry's address, count and first letters.
    struct alignas(64) Entry {
        const char *text = nullptr;
        TypeSpec spec;
    };
    static constexpr unsigned kBits = 6;
    static size_t slot(const char *text) {
        // Fibonacci hashing: the top bits of the product spread nearby addresses.
        return static_cast<size_t>((reinterpret_cast<uintptr_t>(text) * 0x9E3779B97F4A7C15u) >>
                                   (64 - kBits));
    }
    Entry entries_[size_t{1} << kBits];
};

} // namespace ulex

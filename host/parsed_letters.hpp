// A type-spec string as parameter parsing reads it (one letter per argument,
// with its flags), and the calling thread's readings kept by the text's address.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ulex {

// Four bytes, so a reading's count and first letters share a cache line with
// the text's address in the cache.
struct ParsedLetter {
    // The one value tag the letter stores as it is (an integer for l, a string
    // for s, a resource for r, an array for a), or 0 (no tag) when every value
    // takes the general path: b, z and letters that separate.
    uint16_t direct;
    char code;
    bool separate : 1;
    bool nullable : 1;
};

// A type-spec string read: no type-spec has more letters.
struct ParsedLetters {
    uint8_t count = 0;
    uint8_t required = 0;
    ParsedLetter letters[16];
};

// Readings of valid type-specs by the address of their text. Modules pass
// string literals, which stay put and unchanged while the process runs, so the
// address alone tells a reading apart. Direct-mapped: a type-spec that collides
// with another is read again. Per thread, so it needs no lock.
class LetterCache {
  public:
    const ParsedLetters *find(const char *text) const {
        const Entry &e = entries_[slot(text)];
        return e.text == text ? &e.parsed : nullptr;
    }
    void keep(const char *text, const ParsedLetters &parsed) {
        entries_[slot(text)] = {text, parsed};
    }

  private:
    // One line holds an entry's address, count and first letters.
    struct alignas(64) Entry {
        const char *text = nullptr;
        ParsedLetters parsed;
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

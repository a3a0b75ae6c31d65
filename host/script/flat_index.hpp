// An open hash table of indices into a list the caller keeps, found by a key
// its entries hold. The table is flat, at most half full, and holds each
// entry's hash beside its index, so that a look-up probes one cache line and
// reads an entry only when the hashes agree: in a file of 10^5 distinct names
// a node map's look-ups miss the cache at every step.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ulex::script {

// FNV-1a over the bytes, mixed so that the table's low bits depend on all of them.
inline uint32_t name_hash(std::string_view bytes, uint32_t hash = 2166136261u) {
    for (char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    hash ^= hash >> 15;
    hash *= 0x2c1b3c6du;
    hash ^= hash >> 12;
    return hash;
}

class FlatIndex {
  public:
    static constexpr uint32_t none = ~uint32_t{0};

    // The index whose entry has the key of `hash`, as `is_key(index)` says; none if absent.
    template <class IsKey>
    uint32_t find(uint32_t hash, const IsKey &is_key) const {
        if (slots_.empty()) return none;
        size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask; slots_[i].index != none; i = (i + 1) & mask)
            if (slots_[i].hash == hash && is_key(slots_[i].index)) return slots_[i].index;
        return none;
    }

    // Adds an index whose key (of `hash`) is not there yet.
    void add(uint32_t hash, uint32_t index) {
        if ((count_ + 1) * 2 > slots_.size()) grow();
        place(hash, index);
        ++count_;
    }

    // Room for n indices without growing.
    void reserve(size_t n) {
        while (slots_.size() < n * 2) grow();
    }

  private:
    struct Slot {
        uint32_t hash = 0;
        uint32_t index = none;
    };
    std::vector<Slot> slots_;
    size_t count_ = 0;

    void place(uint32_t hash, uint32_t index) {
        size_t mask = slots_.size() - 1;
        size_t i = hash & mask;
        while (slots_[i].index != none) i = (i + 1) & mask;
        slots_[i] = {hash, index};
    }
    void grow() {
        std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
        old.swap(slots_);
        for (const Slot &s : old)
            if (s.index != none) place(s.hash, s.index);
    }
};

} // namespace ulex::script

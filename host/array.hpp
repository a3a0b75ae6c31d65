// Arrays: ordered maps whose keys are integers or byte strings. An array whose
// keys are 0..n-1 in order (a list) holds only its values; the first key that
// breaks that shape gives it a key table, an insertion-ordered hash, for the
// rest of its life. Modules see only ulex_array*.
#pragma once

#include "counted.hpp"

#include <ulex/ulex.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace ulex {
struct ArrayMap; // the key table, see array.cpp
}

// Values live in slots, in segments that never move while the array lives, so
// an element's address stays valid as the array grows, when it takes a key
// table and when other elements are taken out (by-reference arguments hold
// such addresses). A list's element i is slot i; a key table names each
// element's slot. Segment 0 holds kFirstSegment slots inside the array itself,
// so a small array is one allocation; segment k >= 1, on the heap, holds as
// many as all before it together.
struct ulex_array {
    static constexpr unsigned kFirstSegmentBits = 2;
    static constexpr size_t kFirstSegment = size_t{1} << kFirstSegmentBits;

    // Once the last reference has gone, the count's word counts the slots
    // released so far instead (array_release keeps no stack of its own).
    union {
        uint32_t refcount = 1;
        uint32_t released;
    };
    uint32_t capacity = kFirstSegment; // the slots the segments hold: a power of two
    size_t count = 0;                  // the elements
    ulex_value **more = nullptr;       // segments 1, 2, ...
    ulex::ArrayMap *map = nullptr;     // null while the keys are 0..count-1
    // Used only once the last reference has gone: the array whose release is
    // waiting for this one's to finish.
    ulex_array *release_next = nullptr;
    mutable ulex_value first[kFirstSegment];

    ulex_value &at(size_t i) const {
        if (i < kFirstSegment) return first[i];
        unsigned segment = static_cast<unsigned>(std::bit_width(i >> kFirstSegmentBits));
        size_t start = (size_t{1} << (segment - 1)) << kFirstSegmentBits;
        return more[segment - 1][i - start];
    }
};

// counted.hpp reads the count as the first member.
static_assert(std::is_standard_layout_v<ulex_array> && offsetof(ulex_array, refcount) == 0);

namespace ulex {

// Each call that writes takes the array value itself and separates it first.
struct ArrayKey {
    bool is_int;
    int64_t i;
    std::string_view s;
};
void array_init(ulex_value &v); // v becomes a new empty array
size_t array_count(const ulex_array *a);
ulex_value *array_map_find(const ulex_array *a, const ArrayKey &key); // an array with a key table
inline ulex_value *array_find(const ulex_array *a, const ArrayKey &key) {
    if (a->map != nullptr) return array_map_find(a, key);
    if (!key.is_int || key.i < 0 || static_cast<uint64_t>(key.i) >= a->count) return nullptr;
    return &a->at(static_cast<size_t>(key.i));
}
// Key k of a list, found at its position without a lookup; null for an array
// with a key table or a k past its end.
inline ulex_value *array_list_slot(const ulex_array *a, int64_t k) {
    if (a->map != nullptr || k < 0 || static_cast<uint64_t>(k) >= a->count) return nullptr;
    return &a->at(static_cast<size_t>(k));
}
// The element's slot, inserted as null when missing (for a[k] = v and by-reference
// arguments naming an element).
ulex_value *array_lookup_or_insert(ulex_value &array, const ArrayKey &key);
// Appends under the next integer key. Inline for a list of its own with room;
// array_append_slow takes every other case.
void array_append_slow(ulex_value &array, const ulex_value &element);
inline void array_append(ulex_value &array, const ulex_value &element) {
    ulex_array *a = array.value.arr;
    if (a->refcount != 1 || a->map != nullptr || a->count == a->capacity)
        return array_append_slow(array, element);
    a->at(a->count++) = element;
    retain(element);
}

// Appends `element` as array_append does, the array taking over the holder
// `element` was (a value a built-in just made); `element` becomes null.
void array_append_moved_slow(ulex_value &array, ulex_value &element);
inline void array_append_moved(ulex_value &array, ulex_value &element) {
    ulex_array *a = array.value.arr;
    if (a->refcount != 1 || a->map != nullptr || a->count == a->capacity)
        return array_append_moved_slow(array, element);
    a->at(a->count++) = element;
    ulex_set_null(&element);
}

// Each takes an element out, its value moved to `out`; false when there is
// none. The other elements' values stay where they are.
bool array_remove(ulex_value &array, const ArrayKey &key, ulex_value &out);
bool array_pop(ulex_value &array, ulex_value &out); // the last; its key is free again if largest
// The keys become 0, 1, ... in the elements' order; the next append's key is the count.
void array_renumber(ulex_value &array);

// Iteration in insertion order over the elements. An entry's key is made on
// the way (a list has none stored); its string, if any, and its value stay
// valid until the array changes.
struct ArrayEntry {
    ArrayKey key;
    ulex_value *value;
};
ArrayEntry array_map_entry_at(const ulex_array *a, size_t position); // an array with a key table
inline ArrayEntry array_entry_at(const ulex_array *a, size_t position) { // position < count
    if (a->map != nullptr) return array_map_entry_at(a, position);
    return {{true, static_cast<int64_t>(position), {}}, &a->at(position)};
}

// The elements as a range: `for (const ArrayEntry &e : array_entries(a))`.
// It covers the elements the array had when it was made, so none may be taken
// out while it is in use.
class ArrayEntries {
  public:
    class iterator {
      public:
        using iterator_category = std::input_iterator_tag;
        using value_type = ArrayEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = ArrayEntry;

        iterator(const ulex_array *a, size_t position) : a_(a), position_(position) {}
        ArrayEntry operator*() const { return array_entry_at(a_, position_); }
        iterator &operator++() {
            ++position_;
            return *this;
        }
        bool operator==(const iterator &other) const { return position_ == other.position_; }
        bool operator!=(const iterator &other) const { return position_ != other.position_; }

      private:
        const ulex_array *a_;
        size_t position_;
    };

    explicit ArrayEntries(const ulex_array *a) : a_(a), count_(a->count) {}
    iterator begin() const { return {a_, 0}; }
    iterator end() const { return {a_, count_}; }
    size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    ArrayEntry operator[](size_t position) const { return array_entry_at(a_, position); }
    // The form array_entries had before: a vector of the entries.
    operator std::vector<ArrayEntry>() const { return {begin(), end()}; }

  private:
    const ulex_array *a_;
    size_t count_;
};
inline ArrayEntries array_entries(const ulex_array *a) { return ArrayEntries(a); }

ulex_array *array_new(uint32_t size_hint);
ulex_array *array_duplicate(const ulex_array *a); // elements shared, not deep-copied
// Release, equality and dump take nesting of any depth on a stack of fixed
// size: none of them makes a call per level of it.
void array_release(ulex_array *a);
bool array_equal(const ulex_array *a, const ulex_array *b);
std::string array_dump(const ulex_array *a); // deep or huge nesting abridged, see array.cpp

} // namespace ulex

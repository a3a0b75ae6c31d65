// Arrays: ordered maps whose keys are integers or byte strings, and the payload
// behind them, an insertion-ordered hash. Modules see only ulex_array*.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

struct ulex_array {
    struct Entry {
        bool is_int;
        int64_t ikey;
        std::string skey;
        uint64_t hash;
        ulex_value value;
    };
    uint32_t refcount = 1;
    std::deque<Entry> entries; // insertion order; a deque keeps element addresses stable
    std::vector<uint32_t> index;
    int64_t next_int = 0;
    bool int_keys_exhausted = false;
    // Used only once the last reference has gone: the array whose release is
    // waiting for this one's to finish (array_release keeps no stack of its own).
    ulex_array *release_next = nullptr;
};

namespace ulex {

// Each call that writes takes the array value itself and separates it first.
struct ArrayKey {
    bool is_int;
    int64_t i;
    std::string_view s;
};
void array_init(ulex_value &v); // v becomes a new empty array
size_t array_count(const ulex_array *a);
ulex_value *array_find(const ulex_array *a, const ArrayKey &key);
// The element's slot, inserted as null when missing (for a[k] = v and by-reference
// arguments naming an element).
ulex_value *array_lookup_or_insert(ulex_value &array, const ArrayKey &key);
void array_append(ulex_value &array, const ulex_value &element); // key = next integer
// Each takes an element out, moving its value to `out`; false when there is none.
bool array_remove(ulex_value &array, const ArrayKey &key, ulex_value &out);
bool array_pop(ulex_value &array, ulex_value &out); // the last; its key is free again if largest
// The keys become 0, 1, ... in the elements' order.
void array_renumber(ulex_value &array);
// Iteration in insertion order over the live elements.
struct ArrayEntry {
    ArrayKey key;
    ulex_value *value;
};
std::vector<ArrayEntry> array_entries(const ulex_array *a);

ulex_array *array_new(uint32_t size_hint);
ulex_array *array_duplicate(const ulex_array *a); // elements shared, not deep-copied
// Release, equality and dump take nesting of any depth on a stack of fixed
// size: none of them makes a call per level of it.
void array_release(ulex_array *a);
bool array_equal(const ulex_array *a, const ulex_array *b);
std::string array_dump(const ulex_array *a); // deep or huge nesting abridged, see array.cpp

} // namespace ulex

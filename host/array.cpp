// Arrays: ordered maps with integer and string keys.
// Invariants: `entries` holds every element in insertion order and is append-only
// (nothing is ever removed); `index` is an open-addressing table (linear probing)
// whose size is a power of two, at least twice the entry count, holding each
// entry's position exactly once and kEmpty elsewhere; `next_int` is one more than
// the largest integer key so far (never below 0), the key an append takes.
#include "array.hpp"

#include "engine.hpp"
#include "values.hpp"

#include <limits>

namespace ulex {
namespace {

constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

uint64_t hash_int(int64_t k) {
    uint64_t x = static_cast<uint64_t>(k) + 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

uint64_t hash_string(std::string_view s) {
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a, then marked apart from integer hashes
    for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
    return h ^ 0x5bd1e9955bd1e995ull;
}

uint64_t hash_key(const ArrayKey &key) { return key.is_int ? hash_int(key.i) : hash_string(key.s); }

bool key_matches(const ulex_array::Entry &e, const ArrayKey &key, uint64_t hash) {
    if (e.hash != hash || e.is_int != key.is_int) return false;
    return key.is_int ? e.ikey == key.i : e.skey == key.s;
}

void index_insert(ulex_array *a, uint64_t hash, uint32_t position) {
    size_t mask = a->index.size() - 1;
    size_t slot = hash & mask;
    while (a->index[slot] != kEmpty) slot = (slot + 1) & mask;
    a->index[slot] = position;
}

void rebuild_index(ulex_array *a, size_t size) {
    a->index.assign(size, kEmpty);
    for (uint32_t i = 0; i < a->entries.size(); ++i) index_insert(a, a->entries[i].hash, i);
}

size_t index_size_for(size_t count) {
    size_t size = 8;
    while (size < count * 2) size *= 2;
    return size;
}

ulex_value *find(const ulex_array *a, const ArrayKey &key, uint64_t hash) {
    size_t mask = a->index.size() - 1;
    for (size_t slot = hash & mask; a->index[slot] != kEmpty; slot = (slot + 1) & mask) {
        const ulex_array::Entry &e = a->entries[a->index[slot]];
        if (key_matches(e, key, hash)) return const_cast<ulex_value *>(&e.value);
    }
    return nullptr;
}

// Appends a null element under a key known to be absent.
ulex_value *insert(ulex_array *a, const ArrayKey &key, uint64_t hash) {
    if ((a->entries.size() + 1) * 2 > a->index.size()) rebuild_index(a, a->index.size() * 2);
    ulex_array::Entry &e = a->entries.emplace_back();
    e.is_int = key.is_int;
    e.ikey = key.is_int ? key.i : 0;
    if (!key.is_int) e.skey.assign(key.s);
    e.hash = hash;
    ulex_set_null(&e.value);
    index_insert(a, hash, static_cast<uint32_t>(a->entries.size() - 1));
    if (key.is_int && key.i >= a->next_int) {
        if (key.i == std::numeric_limits<int64_t>::max())
            a->int_keys_exhausted = true;
        else
            a->next_int = key.i + 1;
    }
    return &e.value;
}

// The array a writable array value holds, private to it.
ulex_array *writable(ulex_value &v) {
    value_separate(v);
    return v.value.arr;
}

} // namespace

ulex_array *array_new(uint32_t size_hint) {
    auto *a = new ulex_array;
    a->index.assign(index_size_for(size_hint), kEmpty);
    return a;
}

ulex_array *array_duplicate(const ulex_array *src) {
    auto *a = new ulex_array;
    a->entries = src->entries;
    for (ulex_array::Entry &e : a->entries) value_copy(e.value, e.value);
    a->index = src->index;
    a->next_int = src->next_int;
    a->int_keys_exhausted = src->int_keys_exhausted;
    return a;
}

void array_release(ulex_array *a) {
    if (--a->refcount != 0) return;
    for (ulex_array::Entry &e : a->entries) value_release(e.value);
    delete a;
}

bool array_equal(const ulex_array *a, const ulex_array *b) {
    if (a == b) return true;
    if (a->entries.size() != b->entries.size()) return false;
    for (size_t i = 0; i < a->entries.size(); ++i) {
        const ulex_array::Entry &x = a->entries[i], &y = b->entries[i];
        if (x.is_int != y.is_int || x.ikey != y.ikey || x.skey != y.skey) return false;
        if (!value_equal(x.value, y.value)) return false;
    }
    return true;
}

std::string array_dump(const ulex_array *a) {
    std::string out = "array(" + std::to_string(a->entries.size()) + ") [";
    bool first = true;
    for (const ulex_array::Entry &e : a->entries) {
        if (!first) out += ", ";
        first = false;
        out += e.is_int ? std::to_string(e.ikey) : "\"" + e.skey + "\"";
        out += ": ";
        out += value_dump(e.value);
    }
    return out + "]";
}

void array_init(ulex_value &v) {
    v.value.arr = array_new(0);
    v.type_info = ULEX_TAG_ARRAY;
}

size_t array_count(const ulex_array *a) { return a->entries.size(); }

ulex_value *array_find(const ulex_array *a, const ArrayKey &key) {
    return find(a, key, hash_key(key));
}

ulex_value *array_lookup_or_insert(ulex_value &array, const ArrayKey &key) {
    ulex_array *a = writable(array);
    uint64_t hash = hash_key(key);
    if (ulex_value *slot = find(a, key, hash)) return slot;
    return insert(a, key, hash);
}

void array_append(ulex_value &array, const ulex_value &element) {
    ulex_array *a = writable(array);
    if (a->int_keys_exhausted) {
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING,
                           "cannot append: the next integer key is out of range");
        return;
    }
    ArrayKey key{true, a->next_int, {}};
    value_copy(*insert(a, key, hash_key(key)), element);
}

std::vector<ArrayEntry> array_entries(const ulex_array *a) {
    std::vector<ArrayEntry> out;
    out.reserve(a->entries.size());
    for (const ulex_array::Entry &e : a->entries)
        out.push_back({{e.is_int, e.ikey, e.skey}, const_cast<ulex_value *>(&e.value)});
    return out;
}

} // namespace ulex

using namespace ulex;

extern "C" int moru_new_array(ulex_value *v, uint32_t size_hint) {
    v->value.arr = array_new(size_hint);
    v->type_info = ULEX_TAG_ARRAY;
    return 0;
}

// A null key appends under the next integer key.
extern "C" int moru_array_add_long(ulex_value *array, const char *key, size_t key_len, int64_t n) {
    if (array->type_info != ULEX_TAG_ARRAY) return -1;
    ulex_value element;
    ulex_set_long(&element, n);
    if (key == nullptr) {
        array_append(*array, element);
        return 0;
    }
    ulex_value *slot = array_lookup_or_insert(*array, {false, 0, std::string_view(key, key_len)});
    value_release(*slot);
    *slot = element;
    return 0;
}

extern "C" ulex_value *moru_hash_str_find(const ulex_array *array, const char *key,
                                          size_t key_len) {
    if (array == nullptr || key == nullptr) return nullptr;
    return array_find(array, {false, 0, std::string_view(key, key_len)});
}

// Arrays: ordered maps with integer and string keys.
// Invariants: `entries` holds every element in insertion order (only
// array_remove, array_pop and the array's release take elements out); `index`
// is an open-addressing table (linear probing) whose size is a power of two, at
// least twice the entry count, holding each entry's position exactly once and
// kEmpty elsewhere, as inserting the positions in order would; `next_int` is one more than the
// largest integer key so far (never below 0; a pop of that key gives it back), the key an append
// takes.
#include "array.hpp"

#include "value.hpp"

#include <limits>
#include <set>
#include <utility>
#include <vector>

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

// Arrays can nest as deep as a script likes (`a = [a]` in a loop), far deeper
// than the stack would take one call per level. Releasing therefore never
// recurses: an element array whose last reference goes is taken up at once,
// with its holder linked behind it through `release_next`, and the holder's
// remaining elements wait until it is gone. Elements leave from the front, so
// they go in the order a depth-first walk would take, and nothing is allocated.
void array_release(ulex_array *a) {
    if (--a->refcount != 0) return;
    ulex_array *top = a;
    while (top != nullptr) {
        ulex_array *current = top;
        while (!current->entries.empty() && top == current) {
            ulex_value &v = current->entries.front().value;
            if (v.type_info != ULEX_TAG_ARRAY) {
                value_release(v);
            } else if (--v.value.arr->refcount == 0) {
                v.value.arr->release_next = current;
                top = v.value.arr;
            }
            current->entries.pop_front();
        }
        if (top != current) continue;
        top = current->release_next;
        delete current;
    }
}

namespace {

using ArrayPair = std::pair<const ulex_array *, const ulex_array *>;

// Compares the keys and the non-array elements of x and y in place, and puts
// each pair of element arrays that still needs comparing on `pending`.
// `seen` holds the pairs taken up so far in which either array is shared: a
// shared array may be met along many paths (`a = [a, a]` repeated doubles
// them at every level), and comparing it again on each would take exponential
// time. A pair of unshared arrays is met once per meeting of its holders' pair.
bool entries_equal(const ulex_array *x, const ulex_array *y, std::vector<ArrayPair> &pending,
                   std::set<ArrayPair> &seen) {
    if (x->entries.size() != y->entries.size()) return false;
    for (size_t i = 0; i < x->entries.size(); ++i) {
        const ulex_array::Entry &e = x->entries[i], &f = y->entries[i];
        if (e.is_int != f.is_int || e.ikey != f.ikey || e.skey != f.skey) return false;
        const ulex_value *u = deref(&e.value), *v = deref(&f.value);
        if (u->type_info != ULEX_TAG_ARRAY || v->type_info != ULEX_TAG_ARRAY) {
            if (!value_equal(*u, *v)) return false;
            continue;
        }
        const ulex_array *c = u->value.arr, *d = v->value.arr;
        if (c == d) continue;
        if ((c->refcount > 1 || d->refcount > 1) && !seen.insert({c, d}).second) continue;
        pending.emplace_back(c, d);
    }
    return true;
}

} // namespace

// A worklist of array pairs, not recursion, for the same reason as release.
// Only arrays that hold arrays allocate it.
bool array_equal(const ulex_array *a, const ulex_array *b) {
    if (a == b) return true;
    std::vector<ArrayPair> pending;
    std::set<ArrayPair> seen;
    if (!entries_equal(a, b, pending, seen)) return false;
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (!entries_equal(x, y, pending, seen)) return false;
    }
    return true;
}

namespace {

// A dump shows every level of an ordinary value. A non-empty array with
// kDumpDepth arrays around it inside the dumped one, or one met once the text
// has grown past kDumpBytes, shows its size and no elements: "array(1) [...]".
// The depth bound keeps the recursion below short however deep the value; the
// size bound keeps an array shared many times over (`a = [a, a]` repeated)
// from unfolding into more text than memory holds.
constexpr int kDumpDepth = 64;
constexpr size_t kDumpBytes = size_t{16} << 20;

void dump_into(std::string &out, const ulex_array *a, int depth) {
    out += "array(";
    out += std::to_string(a->entries.size());
    out += ") [";
    if (!a->entries.empty() && (depth >= kDumpDepth || out.size() >= kDumpBytes)) {
        out += "...]";
        return;
    }
    bool first = true;
    for (const ulex_array::Entry &e : a->entries) {
        if (!first) out += ", ";
        first = false;
        if (e.is_int) {
            out += std::to_string(e.ikey);
        } else {
            out += '"';
            out += e.skey;
            out += '"';
        }
        out += ": ";
        const ulex_value *v = deref(&e.value);
        if (v->type_info == ULEX_TAG_ARRAY)
            dump_into(out, v->value.arr, depth + 1);
        else
            out += value_dump(*v);
    }
    out += ']';
}

} // namespace

std::string array_dump(const ulex_array *a) {
    std::string out;
    dump_into(out, a, 0);
    return out;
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

namespace {

// Takes the last entry out of the index. Entries go into the index in the
// order of their positions (insert and rebuild_index both keep it), so no
// other entry's probe run passes over the last one's slot: emptying that slot
// leaves the index as if the entry had never been added.
void index_erase_last(ulex_array *a) {
    auto position = static_cast<uint32_t>(a->entries.size() - 1);
    size_t mask = a->index.size() - 1;
    size_t slot = a->entries[position].hash & mask;
    while (a->index[slot] != position) slot = (slot + 1) & mask;
    a->index[slot] = kEmpty;
}

} // namespace

bool array_remove(ulex_value &array, const ArrayKey &key, ulex_value &out) {
    ulex_array *a = writable(array);
    uint64_t hash = hash_key(key);
    size_t mask = a->index.size() - 1;
    size_t slot = hash & mask;
    while (a->index[slot] != kEmpty && !key_matches(a->entries[a->index[slot]], key, hash))
        slot = (slot + 1) & mask;
    if (a->index[slot] == kEmpty) return false;
    uint32_t position = a->index[slot];
    out = a->entries[position].value;
    if (position + 1 == a->entries.size()) {
        index_erase_last(a);
        a->entries.pop_back();
    } else {
        a->entries.erase(a->entries.begin() + position);
        rebuild_index(a, a->index.size());
    }
    return true;
}

bool array_pop(ulex_value &array, ulex_value &out) {
    ulex_array *a = writable(array);
    if (a->entries.empty()) return false;
    ulex_array::Entry &last = a->entries.back();
    // Only the largest integer key is given back: every other is below it.
    bool largest = a->int_keys_exhausted ? last.ikey == std::numeric_limits<int64_t>::max()
                                         : last.ikey == a->next_int - 1;
    if (last.is_int && largest && last.ikey >= 0) {
        a->next_int = last.ikey;
        a->int_keys_exhausted = false;
    }
    out = last.value;
    index_erase_last(a);
    a->entries.pop_back();
    return true;
}

void array_renumber(ulex_value &array) {
    ulex_array *a = writable(array);
    int64_t next = 0;
    for (ulex_array::Entry &e : a->entries) {
        e.is_int = true;
        e.ikey = next++;
        e.skey.clear();
        e.hash = hash_int(e.ikey);
    }
    a->next_int = next;
    a->int_keys_exhausted = false;
    rebuild_index(a, a->index.size());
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

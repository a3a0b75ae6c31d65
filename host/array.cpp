// Arrays: ordered maps with integer and string keys.
// Invariants: the segments only grow while the array lives, and a value never
// moves to another slot. Without a key table the elements are slots
// 0..count-1 in order, their keys 0..count-1, and the next append's key is
// count. With one, `keys` holds each element's key and slot by position in
// insertion order; slots 0..count+free_slots.size()-1 are in use, each either
// an element's or listed once in `free_slots` and holding null (an element
// taken out leaves its slot there for the next insert, so no other value
// moves); `index` is an open-addressing table (linear probing) whose size is a
// power of two, at least twice the element count, holding each position
// exactly once and kEmpty elsewhere, as inserting the positions in order
// would; `next_int`, the key an append takes, is one more than the largest
// integer key so far and never below 0, but a pop of the largest integer key
// the array holds gives that key back (-1 too), and a renumbering sets it to
// the count. An array
// keeps its key table once it has one.
#include "array.hpp"

#include "thread_end.hpp"
#include "value.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <set>
#include <utility>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace ulex {

struct ArrayMap {
    // A string key's first bytes and length lie here beside its hash, so
    // that a lookup of a short key (a word) compares it without reaching
    // the string's own block.
    struct Key {
        uint64_t hash;
        int64_t ikey;      // an integer key; a string key's head (see head_word)
        ulex_string *skey; // null for an integer key
        uint32_t slot;
        uint32_t length; // a string key's length, kLongKey from it on
    };
    std::vector<Key> keys;
    std::vector<uint32_t> index;
    std::vector<size_t> free_slots;
    int64_t next_int = 0;
    bool int_keys_exhausted = false;
    // The position the last lookup found or inserted, tried before the hash:
    // a script reads a key again at once (`if has(a, k) { a[k] += 1 }`). Only
    // a hint, checked against the key there, so nothing need keep it right.
    // Atomic (relaxed, a plain load and store) because threads may read an
    // array at once.
    struct Hint {
        std::atomic<uint32_t> position{0};
        Hint() = default;
        Hint(const Hint &other) : position(other.get()) {}
        Hint &operator=(const Hint &other) {
            set(other.get());
            return *this;
        }
        uint32_t get() const { return position.load(std::memory_order_relaxed); }
        void set(uint32_t p) const {
            const_cast<std::atomic<uint32_t> &>(position).store(p, std::memory_order_relaxed);
        }
    } hint;
};

namespace {

constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();
constexpr uint32_t kHintedElements = uint32_t{1} << 16;

uint64_t hash_int(int64_t k) {
    uint64_t x = static_cast<uint64_t>(k) + 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// Eight bytes of `p` as a number, in the machine's byte order.
uint64_t load64(const char *p) {
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

uint32_t load32(const char *p) {
    uint32_t x;
    std::memcpy(&x, p, sizeof x);
    return x;
}

// Multiplies into 128 bits and folds the halves together: every input bit
// reaches every output bit.
__extension__ using Wide = unsigned __int128;

uint64_t fold_multiply(uint64_t x, uint64_t y) {
    Wide r = static_cast<Wide>(x) * y;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

// A word at a time: eight bytes per step, the last step's load overlapping
// the one before it when the length is not a multiple of eight, so a key costs a few instructions
// however it ends. The length goes into the seed, so keys that share their bytes but not their
// length differ. The result is marked apart from integer hashes.
uint64_t hash_string(std::string_view s) {
    const char *p = s.data();
    size_t n = s.size();
    uint64_t h = 0x243f6a8885a308d3ull ^ (n * 0x9e3779b97f4a7c15ull);
    uint64_t a, b;
    if (n >= 8) {
        for (; n > 16; p += 16, n -= 16)
            h = fold_multiply(load64(p) ^ 0xa0761d6478bd642full ^ h,
                              load64(p + 8) ^ 0xe7037ed1a0b428dbull);
        // Fewer than eight bytes left only after a step, so sixteen lie behind the end.
        a = load64(n >= 8 ? p : s.data() + s.size() - 16);
        b = load64(s.data() + s.size() - 8);
    } else if (n >= 4) {
        a = load32(p);
        b = load32(p + n - 4);
    } else if (n > 0) {
        auto u = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        a = (u(0) << 16) | (u(n / 2) << 8) | u(n - 1);
        b = 0;
    } else {
        a = b = 0;
    }
    h = fold_multiply(a ^ 0xa0761d6478bd642full ^ h, b ^ 0xe7037ed1a0b428dbull);
    return fold_multiply(h, 0x8ebc6af09c88c6e3ull) ^ 0x5bd1e9955bd1e995ull;
}

uint64_t hash_key(const ArrayKey &key) { return key.is_int ? hash_int(key.i) : hash_string(key.s); }

std::string_view key_string(const ArrayMap::Key &k) { return {k.skey->val, k.skey->len}; }

// Whether n bytes at x and y are the same. Up to sixteen by two loads of each
// that overlap as the length needs, which a key of a word takes without a call.
bool same_bytes(const char *x, const char *y, size_t n) {
    if (n >= 8) {
        if (n > 16) return std::memcmp(x, y, n) == 0;
        return ((load64(x) ^ load64(y)) | (load64(x + n - 8) ^ load64(y + n - 8))) == 0;
    }
    if (n >= 4) return ((load32(x) ^ load32(y)) | (load32(x + n - 4) ^ load32(y + n - 4))) == 0;
    for (size_t i = 0; i < n; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

constexpr uint32_t kLongKey = std::numeric_limits<uint32_t>::max();

uint32_t key_length(size_t n) { return n < kLongKey ? static_cast<uint32_t>(n) : kLongKey; }

// A string's first eight bytes as a number; a shorter one's bytes all, by
// loads that overlap as its length needs. Two strings of the same length
// have the same head exactly when their first min(length, 8) bytes match.
[[gnu::always_inline]] inline int64_t head_word(std::string_view s) {
    const char *p = s.data();
    size_t n = s.size();
    uint64_t w;
    if (n >= 8) {
        w = load64(p);
    } else if (n >= 4) {
        w = load32(p) | (uint64_t{load32(p + n - 4)} << 32);
    } else if (n > 0) {
        auto u = [p](size_t i) { return static_cast<uint64_t>(static_cast<unsigned char>(p[i])); };
        w = u(0) | (u(n / 2) << 8) | (u(n - 1) << 16);
    } else {
        w = 0;
    }
    return static_cast<int64_t>(w);
}

ArrayMap::Key make_key(uint64_t hash, const ArrayKey &key, ulex_string *skey, size_t slot) {
    if (key.is_int) return {hash, key.i, nullptr, static_cast<uint32_t>(slot), 0};
    return {hash, head_word(key.s), skey, static_cast<uint32_t>(slot), key_length(key.s.size())};
}

// A key as a lookup compares it, a string's head and length taken once.
struct Probe {
    explicit Probe(const ArrayKey &k)
        : key(k), head(k.is_int ? k.i : head_word(k.s)),
          length(k.is_int ? 0 : key_length(k.s.size())) {}
    const ArrayKey &key;
    int64_t head;
    uint32_t length;
};

[[gnu::always_inline]] inline bool key_is(const ArrayMap::Key &k, const Probe &p) {
    if ((k.skey == nullptr) != p.key.is_int || k.ikey != p.head || k.length != p.length)
        return false;
    size_t n = p.key.s.size();
    if (p.key.is_int || n <= 8) return true;
    return k.skey->len == n && same_bytes(k.skey->val + 8, p.key.s.data() + 8, n - 8);
}

bool key_matches(const ArrayMap::Key &k, const Probe &p, uint64_t hash) {
    return k.hash == hash && key_is(k, p);
}

// ---- values ------------------------------------------------------------------

// The next segment, as many slots as the array has: a capacity past 32 bits
// is more memory than any machine gives.
void add_segment(ulex_array *a) {
    size_t size = a->capacity;
    if (size > std::numeric_limits<uint32_t>::max() - size) throw std::bad_alloc();
    auto segments = static_cast<size_t>(std::countr_zero(size)) - ulex_array::kFirstSegmentBits;
    auto *segment = static_cast<ulex_value *>(std::malloc(size * sizeof(ulex_value)));
    auto *more =
        static_cast<ulex_value **>(std::realloc(a->more, (segments + 1) * sizeof(ulex_value *)));
    if (segment == nullptr || more == nullptr) {
        std::free(segment);
        if (more != nullptr) a->more = more;
        throw std::bad_alloc();
    }
    more[segments] = segment;
    a->more = more;
    a->capacity += static_cast<uint32_t>(size);
}

// The slot of a new last element of a list, not yet set.
ulex_value &grow(ulex_array *a) {
    if (a->count == a->capacity) add_segment(a);
    return a->at(a->count++);
}

size_t slots_in_use(const ulex_array *a) {
    return a->count + (a->map != nullptr ? a->map->free_slots.size() : 0);
}

void free_segments(ulex_array *a) {
    auto segments =
        static_cast<size_t>(std::countr_zero(a->capacity)) - ulex_array::kFirstSegmentBits;
    for (size_t k = 0; k < segments; ++k) std::free(a->more[k]);
    std::free(a->more);
}

// ---- the key table -----------------------------------------------------------

void index_insert(ArrayMap *m, uint64_t hash, uint32_t position) {
    size_t mask = m->index.size() - 1;
    size_t slot = hash & mask;
    while (m->index[slot] != kEmpty) slot = (slot + 1) & mask;
    m->index[slot] = position;
}

void rebuild_index(ArrayMap *m, size_t size) {
    m->index.assign(size, kEmpty);
    for (uint32_t i = 0; i < m->keys.size(); ++i) index_insert(m, m->keys[i].hash, i);
}

size_t index_size_for(size_t count) {
    size_t size = 8;
    while (size < count * 2) size *= 2;
    return size;
}

// A list takes a key table when a key breaks its shape: its keys so far,
// 0..count-1. The values stay where they are.
void give_map(ulex_array *a) {
    auto m = std::make_unique<ArrayMap>();
    m->keys.reserve(a->count + 1);
    for (size_t i = 0; i < a->count; ++i) {
        auto k = static_cast<int64_t>(i);
        m->keys.push_back(make_key(hash_int(k), {true, k, {}}, nullptr, i));
    }
    rebuild_index(m.get(), index_size_for(a->count + 1));
    m->next_int = static_cast<int64_t>(a->count);
    a->map = m.release();
}

void free_map(ArrayMap *m) {
    for (ArrayMap::Key &k : m->keys)
        if (k.skey != nullptr) string_release(k.skey);
    delete m;
}

// The key's position, or kEmpty.
uint32_t map_position(const ArrayMap *m, const Probe &p, uint64_t hash) {
    size_t mask = m->index.size() - 1;
    for (size_t slot = hash & mask; m->index[slot] != kEmpty; slot = (slot + 1) & mask) {
        uint32_t position = m->index[slot];
        if (key_matches(m->keys[position], p, hash)) return position;
    }
    return kEmpty;
}

// The key's element by its hash, which goes into `hash`; the hint keeps the
// position found.
[[gnu::noinline]] ulex_value *hashed_find(const ulex_array *a, const Probe &p, uint64_t &hash) {
    hash = hash_key(p.key);
    uint32_t position = map_position(a->map, p, hash);
    if (position == kEmpty) return nullptr;
    a->map->hint.set(position);
    ulex_value *value = &a->at(a->map->keys[position].slot);
    // A key found is often read or written next (`if has(a, k) { a[k] += 1 }`).
    __builtin_prefetch(value);
    return value;
}

// The key's element, the hinted position tried first.
ulex_value *find_with_hint(const ulex_array *a, const ArrayKey &key, uint64_t &hash) {
    const ArrayMap *m = a->map;
    Probe p(key);
    uint32_t position = m->hint.get();
    if (position < m->keys.size() && key_is(m->keys[position], p))
        return &a->at(m->keys[position].slot);
    return hashed_find(a, p, hash);
}

// Appends a null element under a key known to be absent. Whatever may fail
// to allocate comes first, so a failure leaves the array as it was.
ulex_value *map_insert(ulex_array *a, const ArrayKey &key, uint64_t hash) {
    ArrayMap *m = a->map;
    if (m->free_slots.empty() && a->count == a->capacity) add_segment(a);
    if (m->keys.size() == m->keys.capacity()) m->keys.reserve(2 * m->keys.size() + 8);
    if ((m->keys.size() + 1) * 2 > m->index.size()) rebuild_index(m, m->index.size() * 2);
    ulex_string *skey = key.is_int ? nullptr : string_new(key.s, false);
    bool reuse = !m->free_slots.empty();
    size_t slot = reuse ? m->free_slots.back() : a->count;
    if (reuse) m->free_slots.pop_back();
    m->keys.push_back(make_key(hash, key, skey, slot));
    index_insert(m, hash, static_cast<uint32_t>(m->keys.size() - 1));
    if (key.is_int && key.i >= m->next_int) {
        if (key.i == std::numeric_limits<int64_t>::max())
            m->int_keys_exhausted = true;
        else
            m->next_int = key.i + 1;
    }
    ulex_value *value = &a->at(slot);
    ++a->count;
    ulex_set_null(value);
    return value;
}

// The array a writable array value holds, private to it.
ulex_array *writable(ulex_value &v) {
    value_separate(v);
    return v.value.arr;
}

// Released arrays of a few slots wait here, their segments kept, for the next
// new array: split() makes and drops one per line by the million, and each
// would otherwise take its segments from malloc and give them back. Only
// arrays of up to kPooledCapacity slots wait, at most kPooledArrays per thread.
constexpr uint32_t kPooledCapacity = 16;
constexpr size_t kPooledArrays = 64;

// Trivially destructible, so reaching it costs no check of its own; a
// thread's arrays go back to the heap when the thread ends (array_pool_close).
struct ArrayPool {
    ulex_array *arrays[kPooledArrays];
    size_t count;
    bool flush_registered;
    bool closed; // the thread is ending: arrays go straight back to the heap
};
// initial-exec as value.cpp's string pool: the library is loaded with the program.
[[gnu::tls_model("initial-exec")]] thread_local ArrayPool array_pool;

void free_array(ulex_array *a) {
    free_segments(a);
    delete a;
}

void array_pool_flush() {
    while (array_pool.count > 0) {
        ulex_array *a = array_pool.arrays[--array_pool.count];
#if defined(__SANITIZE_ADDRESS__)
        ASAN_UNPOISON_MEMORY_REGION(a, sizeof(ulex_array));
#endif
        free_array(a);
    }
}

void array_pool_close() {
    array_pool.closed = true;
    array_pool_flush();
}
thread_local CloseAtThreadEnd<array_pool_close> array_pool_flush_at_exit;

// A new empty array: a pooled one, its segments kept, when there is one.
ulex_array *take_array() {
    if (array_pool.count == 0) return new ulex_array;
    ulex_array *a = array_pool.arrays[--array_pool.count];
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(a, sizeof(ulex_array));
#endif
    a->refcount = 1;
    a->count = 0;
    a->map = nullptr;
    a->release_next = nullptr;
    return a;
}

// An array whose elements and key table are gone.
void give_back_array(ulex_array *a) {
    if (a->capacity > kPooledCapacity || array_pool.count == kPooledArrays || array_pool.closed)
        return free_array(a);
    if (!array_pool.flush_registered) {
        array_pool.flush_registered = true;
        array_pool_flush_at_exit.armed = true; // its destructor now runs when the thread ends
    }
    array_pool.arrays[array_pool.count++] = a;
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(a, sizeof(ulex_array)); // a use after release is still caught
#endif
}

} // namespace

ulex_array *array_new(uint32_t size_hint) {
    ulex_array *a = take_array();
    // A module's hint is taken up to a bound: beyond it the array grows as it fills.
    while (a->capacity < std::min<uint32_t>(size_hint, kHintedElements)) add_segment(a);
    return a;
}

// The copy's values lie in slots 0..count-1 in order: free slots are left behind.
ulex_array *array_duplicate(const ulex_array *src) {
    ulex_array *a = take_array();
    while (a->capacity < src->count) add_segment(a);
    for (size_t i = 0; i < src->count; ++i) value_copy(a->at(i), *array_entry_at(src, i).value);
    a->count = src->count;
    if (src->map != nullptr) {
        a->map = new ArrayMap(*src->map);
        a->map->free_slots.clear();
        for (size_t i = 0; i < a->count; ++i) {
            ArrayMap::Key &k = a->map->keys[i];
            k.slot = static_cast<uint32_t>(i);
            if (k.skey != nullptr) ++k.skey->refcount;
        }
    }
    return a;
}

// Arrays can nest as deep as a script likes (`a = [a]` in a loop), far deeper
// than the stack would take one call per level. Releasing therefore never
// recurses: an element array whose last reference goes is taken up at once,
// with its holder linked behind it through `release_next`, and the holder's
// remaining elements wait until it is gone. Elements go from the first, so
// they go in the order a depth-first walk would take, and nothing is allocated.
// Free slots hold null and cost nothing.
void array_release(ulex_array *a) {
    if (--a->refcount != 0) return;
    a->released = 0;
    ulex_array *top = a;
    while (top != nullptr) {
        ulex_array *current = top;
        while (current->released < slots_in_use(current) && top == current) {
            ulex_value &v = current->at(current->released++);
            if (v.type_info <= 0xFFu) continue; // nothing counted: most elements of a list
            if (v.type_info != ULEX_TAG_ARRAY) {
                value_release(v);
            } else if (--v.value.arr->refcount == 0) {
                v.value.arr->release_next = current;
                v.value.arr->released = 0;
                top = v.value.arr;
            }
        }
        if (top != current) continue;
        top = current->release_next;
        if (current->map != nullptr) free_map(current->map);
        give_back_array(current);
    }
}

ArrayEntry array_map_entry_at(const ulex_array *a, size_t position) {
    const ArrayMap::Key &k = a->map->keys[position];
    ulex_value *value = &a->at(k.slot);
    if (k.skey == nullptr) return {{true, k.ikey, {}}, value};
    return {{false, 0, key_string(k)}, value};
}

namespace {

using ArrayPair = std::pair<const ulex_array *, const ulex_array *>;

bool same_key(const ArrayKey &x, const ArrayKey &y) {
    return x.is_int == y.is_int && (x.is_int ? x.i == y.i : x.s == y.s);
}

// Compares the keys and the non-array elements of x and y in place, and puts
// each pair of element arrays that still needs comparing on `pending`.
// `seen` holds the pairs taken up so far in which either array is shared: a
// shared array may be met along many paths (`a = [a, a]` repeated doubles
// them at every level), and comparing it again on each would take exponential
// time. A pair of unshared arrays is met once per meeting of its holders' pair.
bool entries_equal(const ulex_array *x, const ulex_array *y, std::vector<ArrayPair> &pending,
                   std::set<ArrayPair> &seen) {
    if (x->count != y->count) return false;
    bool lists = x->map == nullptr && y->map == nullptr;
    for (size_t i = 0; i < x->count; ++i) {
        ArrayEntry e = array_entry_at(x, i), f = array_entry_at(y, i);
        if (!lists && !same_key(e.key, f.key)) return false;
        const ulex_value *u = deref(e.value), *v = deref(f.value);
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
    out += std::to_string(a->count);
    out += ") [";
    if (a->count != 0 && (depth >= kDumpDepth || out.size() >= kDumpBytes)) {
        out += "...]";
        return;
    }
    bool first = true;
    for (const ArrayEntry &e : array_entries(a)) {
        if (!first) out += ", ";
        first = false;
        if (e.key.is_int) {
            out += std::to_string(e.key.i);
        } else {
            out += '"';
            out += e.key.s;
            out += '"';
        }
        out += ": ";
        const ulex_value *v = deref(e.value);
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

size_t array_count(const ulex_array *a) { return a->count; }

ulex_value *array_map_find(const ulex_array *a, const ArrayKey &key) {
    uint64_t hash = 0;
    return find_with_hint(a, key, hash);
}

ulex_value *array_lookup_or_insert(ulex_value &array, const ArrayKey &key) {
    ulex_array *a = writable(array);
    if (a->map == nullptr && key.is_int && key.i >= 0) {
        auto i = static_cast<uint64_t>(key.i);
        if (i < a->count) return &a->at(i);
        if (i == a->count) {
            ulex_value &slot = grow(a);
            ulex_set_null(&slot);
            return &slot;
        }
    }
    if (a->map == nullptr) give_map(a);
    uint64_t hash = 0;
    if (ulex_value *slot = find_with_hint(a, key, hash)) return slot;
    ulex_value *slot = map_insert(a, key, hash);
    a->map->hint.set(static_cast<uint32_t>(a->map->keys.size() - 1));
    return slot;
}

void array_append_slow(ulex_value &array, const ulex_value &element) {
    ulex_array *a = writable(array);
    if (a->map == nullptr) {
        value_copy(grow(a), element);
        return;
    }
    if (a->map->int_keys_exhausted) {
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING,
                           "cannot append: the next integer key is out of range");
        return;
    }
    ArrayKey key{true, a->map->next_int, {}};
    value_copy(*map_insert(a, key, hash_key(key)), element);
}

void array_append_moved_slow(ulex_value &array, ulex_value &element) {
    struct Release { // the array holds its own copy now, or failed to take it
        ulex_value &v;
        ~Release() { value_release(v); }
    } release{element};
    array_append_slow(array, element);
}

namespace {

// Takes the last position out of the index. Positions go into the index in
// order (map_insert and rebuild_index both keep it), so no other position's
// probe run passes over the last one's slot: emptying that slot leaves the
// index as if the position had never been added.
void index_erase_last(ArrayMap *m) {
    auto position = static_cast<uint32_t>(m->keys.size() - 1);
    size_t mask = m->index.size() - 1;
    size_t slot = m->keys[position].hash & mask;
    while (m->index[slot] != position) slot = (slot + 1) & mask;
    m->index[slot] = kEmpty;
}

// Takes the element at `position` out of an array with a key table, its value
// moved to `out`. Its slot is left null and free; no other value moves.
void map_take(ulex_array *a, uint32_t position, ulex_value &out) {
    ArrayMap *m = a->map;
    // The one allocation comes first, so a failure leaves the array as it was.
    if (m->free_slots.size() == m->free_slots.capacity())
        m->free_slots.reserve(2 * m->free_slots.size() + 8);
    ArrayMap::Key k = m->keys[position];
    ulex_value &slot = a->at(k.slot);
    out = slot;
    ulex_set_null(&slot);
    if (position + 1 == m->keys.size()) {
        index_erase_last(m);
        m->keys.pop_back();
    } else {
        m->keys.erase(m->keys.begin() + position);
        rebuild_index(m, m->index.size());
    }
    if (k.skey != nullptr) string_release(k.skey);
    m->free_slots.push_back(k.slot);
    --a->count;
}

// Whether no integer key of the array is above `key`, one of its keys. The
// key an append would take says so at once when it is the next one; a key
// below it, as after a remove, takes a look at every key.
bool is_largest_int_key(const ArrayMap *m, int64_t key) {
    if (m->int_keys_exhausted ? key == std::numeric_limits<int64_t>::max() : key == m->next_int - 1)
        return true;
    return std::none_of(m->keys.begin(), m->keys.end(), [key](const ArrayMap::Key &k) {
        return k.skey == nullptr && k.ikey > key;
    });
}

} // namespace

// A list that loses an element other than by pop takes a key table: its keys
// no longer run 0..count-1, or its next append's key is no longer count.
bool array_remove(ulex_value &array, const ArrayKey &key, ulex_value &out) {
    if (array_find(array.value.arr, key) == nullptr) return false;
    ulex_array *a = writable(array);
    if (a->map == nullptr) give_map(a);
    map_take(a, map_position(a->map, Probe(key), hash_key(key)), out);
    return true;
}

bool array_pop(ulex_value &array, ulex_value &out) {
    if (array.value.arr->count == 0) return false;
    ulex_array *a = writable(array);
    if (a->map == nullptr) {
        out = a->at(--a->count);
        return true;
    }
    ArrayMap *m = a->map;
    const ArrayMap::Key &last = m->keys.back();
    bool give_back = last.skey == nullptr && is_largest_int_key(m, last.ikey);
    int64_t key = last.ikey;
    map_take(a, static_cast<uint32_t>(m->keys.size() - 1), out);
    if (give_back) {
        m->next_int = key;
        m->int_keys_exhausted = false;
    }
    return true;
}

void array_renumber(ulex_value &array) {
    ulex_array *a = writable(array);
    ArrayMap *m = a->map;
    if (m == nullptr) return; // a list's keys are 0..count-1 already
    int64_t next = 0;
    for (ArrayMap::Key &k : m->keys) {
        if (k.skey != nullptr) string_release(k.skey);
        k = make_key(hash_int(next), {true, next, {}}, nullptr, k.slot);
        ++next;
    }
    m->next_int = next;
    m->int_keys_exhausted = false;
    rebuild_index(m, m->index.size());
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

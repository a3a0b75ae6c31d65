// Values and strings: copy shares counted payloads, release drops them, and
// separate gives a writer its own copy (copy on write); printing and equality.
#include "value.hpp"

#include "array.hpp"
#include "function_value.hpp"
#include "resources.hpp"
#include "thread_end.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace ulex {

namespace {

// Makes, grows, shares and drops the counted payloads of script values, and compares values or
// turns them into text. A string is one block of header, bytes and closing NUL; its flags hold a
// persistent bit and, when the block may have spare room, its size as a power of two, which
// string_append reads to choose between writing in place and moving. Setters overwrite their
// target without releasing what it held. Whoever changes a payload in place must hold its only
// reference, which value_separate provides. Readers look through by-reference arguments with
// deref, while release and separate act on the value as given.
constexpr size_t kStringHeader = offsetof(ulex_string, val);
constexpr size_t kRoomyString = 128; // the largest block of a joined string with room to grow

// Small blocks, freed, wait in a list of their size for the next string of
// that size: a word split out of a line, a key, a piece of a report is made
// and dropped by the million, and malloc's own cache holds only a few of a
// size. Blocks of up to kPooledBlock bytes are made in the sizes malloc's
// small chunks hold (24, 40, 56, ... 136 bytes), so they take no more memory
// than before; each list holds at most kPooledPerSize blocks, per thread.
// The program turns malloc's own lists of small freed chunks off (main.cpp),
// so the strings of these sizes must not reach malloc by the million.
constexpr size_t kPooledBlock = 136;
constexpr size_t kPoolSizes = 8;
constexpr uint32_t kPooledPerSize = 256;

// The list of a block of `block` bytes (up to kPooledBlock), and the bytes it is made with.
size_t pool_list(size_t block) { return (block + 7) / 16 - 1; }
size_t pool_bytes(size_t list) { return 16 * (list + 1) + 8; }

struct FreeBlock {
    FreeBlock *next;
};

// Trivially destructible, so reaching it costs no check of its own; a
// thread's lists go back to malloc when the thread ends (pool_close).
struct Pool {
    FreeBlock *head[kPoolSizes];
    uint32_t count[kPoolSizes];
    bool flush_registered;
    bool closed; // the thread is ending: blocks go straight back to malloc
};
// initial-exec: the library is loaded with the program, and a pool reached
// through __tls_get_addr would cost a call at every string made or freed.
[[gnu::tls_model("initial-exec")]] thread_local Pool pool;

void pool_flush() {
    for (size_t i = 0; i < kPoolSizes; ++i) {
        while (FreeBlock *b = pool.head[i]) {
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(b, sizeof(FreeBlock));
#endif
            pool.head[i] = b->next;
            std::free(b);
        }
        pool.count[i] = 0;
    }
}

void pool_close() {
    pool.closed = true;
    pool_flush();
}
thread_local CloseAtThreadEnd<pool_close> pool_flush_at_exit;

// A block of at least `size` bytes.
void *block_new(size_t size) {
    if (size <= kPooledBlock) {
        size_t i = pool_list(size);
        if (FreeBlock *b = pool.head[i]) {
#if defined(__SANITIZE_ADDRESS__)
            ASAN_UNPOISON_MEMORY_REGION(b, pool_bytes(i));
#endif
            pool.head[i] = b->next;
            --pool.count[i];
            return b;
        }
        size = pool_bytes(i);
    }
    void *p = std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

// Frees a block that block_new made for `size` bytes.
void block_free(void *p, size_t size) {
    if (size <= kPooledBlock && !pool.closed) {
        size_t i = pool_list(size);
        if (pool.count[i] < kPooledPerSize) {
            if (!pool.flush_registered) {
                pool.flush_registered = true;
                pool_flush_at_exit.armed = true; // its destructor now runs when the thread ends
            }
            auto *b = static_cast<FreeBlock *>(p);
            b->next = pool.head[i];
            pool.head[i] = b;
            ++pool.count[i];
#if defined(__SANITIZE_ADDRESS__)
            ASAN_POISON_MEMORY_REGION(b, pool_bytes(i)); // a use after release is still caught
#endif
            return;
        }
    }
    std::free(p);
}

// The size the block of a string was asked for: a power of two for one with
// room to grow, else what its length takes.
size_t string_block_size(const ulex_string *s) {
    unsigned shift = (s->flags >> kStringBlockShift) & 0xFFu;
    return shift != 0 ? size_t{1} << shift : kStringHeader + s->len + 1;
}

// A string of len bytes, not yet written, in a block of `block` bytes (room
// for the header, the bytes and the NUL at least). Throws when memory runs
// out: the script then stops with an error.
ulex_string *string_block(size_t block, size_t len, uint32_t flags) {
    auto *s = static_cast<ulex_string *>(block_new(block));
    s->refcount = 1;
    s->flags = flags;
    s->len = len;
    s->val[len] = '\0';
    return s;
}

} // namespace

// The block fits the bytes exactly and its shift bits stay 0, so the first append that adds bytes
// has to reallocate it. The caller owns the single reference.
ulex_string *string_new(std::string_view bytes, bool persistent) {
    ulex_string *s = string_block(kStringHeader + bytes.size() + 1, bytes.size(),
                                  persistent ? kStringPersistent : 0);
    // An empty view may carry a null pointer, which memcpy does not accept even for zero bytes.
    if (!bytes.empty()) std::memcpy(s->val, bytes.data(), bytes.size());
    return s;
}

void string_release(ulex_string *s) {
    if (--s->refcount == 0) block_free(s, string_block_size(s));
}

namespace {

// The bytes a string can hold without a new block.
size_t string_room(const ulex_string *s) {
    // Eight flag bits hold the block size as a power of two; 0 marks a block cut to its length.
    // Shift 6 means 64 bytes, less the header and the NUL.
    unsigned shift = (s->flags >> kStringBlockShift) & 0xFFu;
    return shift == 0 ? s->len : (size_t{1} << shift) - kStringHeader - 1;
}

// d's text into out (at least 32 bytes); its length.
size_t double_chars(double d, char *out) {
    std::string_view text;
    if (std::isnan(d)) text = "nan";
    if (std::isinf(d)) text = d < 0 ? "-inf" : "inf";
    if (!text.empty()) {
        std::memcpy(out, text.data(), text.size());
        return text.size();
    }
    // Stopping at 29 leaves space in a 32-byte buffer for the two characters that may follow.
    auto [end, ec] = std::to_chars(out, out + 29, d);
    if (ec != std::errc()) return 0;
    std::string_view written(out, static_cast<size_t>(end - out));
    // 3.0 leaves to_chars as 3 and gets its .0 back, so it does not read as an integer; 1e+30 has
    // an e and stays as it is.
    if (written.find_first_of(".e") == std::string_view::npos) {
        *end++ = '.';
        *end++ = '0';
    }
    return static_cast<size_t>(end - out);
}

} // namespace

void value_set_joined(ulex_value &v, std::string_view a, std::string_view b) {
    size_t len = a.size() + b.size();
    size_t block = kStringHeader + len + 1;
    uint32_t flags = 0;
    // A short result gets a power-of-two block that later appends can fill in place: 45 bytes
    // become 64, with 6 in the shift bits. A longer one gets its exact size and shift 0.
    if (block <= kRoomyString) {
        block = std::bit_ceil(block);
        flags = static_cast<uint32_t>(std::countr_zero(block)) << kStringBlockShift;
    }
    ulex_string *s = string_block(block, len, flags);
    if (!a.empty()) std::memcpy(s->val, a.data(), a.size());
    if (!b.empty()) std::memcpy(s->val + a.size(), b.data(), b.size());
    v.value.str = s;
    v.type_info = ULEX_TAG_STRING;
}

void string_append(ulex_value &v, std::string_view more) {
    ulex_string *s = v.value.str;
    size_t len = s->len + more.size();
    if (len > string_room(s)) {
        // `more` may be a view of these very bytes, which realloc may move.
        bool inside = more.data() >= s->val && more.data() <= s->val + s->len;
        size_t offset = inside ? static_cast<size_t>(more.data() - s->val) : 0;
        size_t block = std::bit_ceil(std::max<size_t>(kStringHeader + len + 1, 64));
        size_t old_block = string_block_size(s);
        if (old_block <= kPooledBlock) {
            // A pooled block goes back to its list, and the new one may come from one.
            auto *grown = static_cast<ulex_string *>(block_new(block));
            std::memcpy(grown, s, kStringHeader + s->len);
            block_free(s, old_block);
            s = grown;
        } else {
            s = static_cast<ulex_string *>(std::realloc(s, block));
            if (s == nullptr) throw std::bad_alloc(); // v still holds its string
        }
        s->flags = (s->flags & kStringPersistent) |
                   (static_cast<uint32_t>(std::countr_zero(block)) << kStringBlockShift);
        if (inside) more = std::string_view(s->val + offset, more.size());
        v.value.str = s;
    }
    if (!more.empty()) std::memmove(s->val + s->len, more.data(), more.size());
    s->len = len;
    s->val[len] = '\0';
}

// The view points at the string's own bytes, a literal, buffer.bytes or buffer.spill, so it holds
// only while both the value and the buffer stay alive and unchanged.
std::string_view value_text_written(const ulex_value &v, TextBuffer &buffer) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_STRING:
        return value_string(*p);
    case ULEX_TAG_NULL:
        return "null";
    case ULEX_TAG_FALSE:
        return "false";
    case ULEX_TAG_TRUE:
        return "true";
    case ULEX_TAG_LONG: {
        auto [end, ec] =
            std::to_chars(buffer.bytes, buffer.bytes + sizeof buffer.bytes, p->value.lval);
        return {buffer.bytes, static_cast<size_t>(end - buffer.bytes)};
    }
    case ULEX_TAG_DOUBLE:
        return {buffer.bytes, double_chars(p->value.dval, buffer.bytes)};
    default:
        buffer.spill = value_dump(*p);
        return buffer.spill;
    }
}

void value_set_text(ulex_value &out, const ulex_value &v) {
    const ulex_value *p = deref(&v);
    // A string is shared by count, with no bytes copied; other values have their text copied
    // before the local buffer goes away.
    if (p->type_info == ULEX_TAG_STRING) return value_copy(out, *p);
    TextBuffer buffer;
    value_set_string(out, value_text_view(*p, buffer));
}

std::string double_text(double d) {
    char buf[32];
    return std::string(buf, double_chars(d, buf));
}

void value_release(ulex_value &v) {
    switch (v.type_info) {
    case ULEX_TAG_STRING:
        string_release(v.value.str);
        break;
    case ULEX_TAG_ARRAY:
        array_release(v.value.arr);
        break;
    case ULEX_TAG_RESOURCE:
        resource_release(v.value.res);
        break;
    case ULEX_TAG_FUNCTION:
        function_release(v.value.fn);
        break;
    default:
        break;
    }
    ulex_set_null(&v);
}

void value_separate(ulex_value &v) {
    if (v.type_info == ULEX_TAG_STRING && v.value.str->refcount > 1) {
        ulex_string *old = v.value.str;
        // The copy is made before the old reference is dropped, so v still holds its string if
        // memory runs out. Only the persistent bit carries over: the new block is exact, and the
        // old shift would claim room it lacks.
        v.value.str = string_new({old->val, old->len}, old->flags & kStringPersistent);
        string_release(old);
    } else if (v.type_info == ULEX_TAG_ARRAY && v.value.arr->refcount > 1) {
        ulex_array *old = v.value.arr;
        v.value.arr = array_duplicate(old);
        array_release(old);
    }
}

void value_set_string(ulex_value &v, std::string_view bytes) {
    v.value.str = string_new(bytes, false);
    v.type_info = ULEX_TAG_STRING;
}

char *value_set_string_space(ulex_value &v, size_t len) {
    v.value.str = string_block(kStringHeader + len + 1, len, 0);
    v.type_info = ULEX_TAG_STRING;
    return v.value.str->val;
}

void value_set_double(ulex_value &v, double d) {
    v.value.dval = d;
    v.type_info = ULEX_TAG_DOUBLE;
}

// Anything but a string gives an empty view, just as an empty string does, so check the tag where
// the difference matters.
std::string_view value_string(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    if (p->type_info != ULEX_TAG_STRING) return {};
    return {p->value.str->val, p->value.str->len};
}

bool value_equal(const ulex_value &a, const ulex_value &b) {
    const ulex_value *x = deref(&a), *y = deref(&b);
    if (x->type_info != y->type_info) return false;
    switch (x->type_info) {
    case ULEX_TAG_LONG:
        return x->value.lval == y->value.lval;
    case ULEX_TAG_DOUBLE:
        return x->value.dval == y->value.dval;
    case ULEX_TAG_STRING:
        return value_string(*x) == value_string(*y);
    case ULEX_TAG_ARRAY:
        return array_equal(x->value.arr, y->value.arr);
    case ULEX_TAG_RESOURCE:
        return x->value.res == y->value.res;
    case ULEX_TAG_FUNCTION:
        return x->value.fn == y->value.fn;
    default:
        return true; // null, false, true: the tag is the value
    }
}

bool value_truthy(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_NULL:
    case ULEX_TAG_FALSE:
        return false;
    case ULEX_TAG_LONG:
        return p->value.lval != 0;
    case ULEX_TAG_DOUBLE:
        // -0.0 counts as false, and nan as true because it differs from 0.0.
        return p->value.dval != 0.0;
    case ULEX_TAG_STRING:
        // Only the length counts, so a string holding the digit 0 is true.
        return p->value.str->len != 0;
    case ULEX_TAG_ARRAY:
        return array_count(p->value.arr) != 0;
    default:
        return true;
    }
}

std::string value_text(const ulex_value &v) {
    TextBuffer buffer;
    return std::string(value_text_view(v, buffer));
}

std::string value_dump(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_NULL:
        return "null";
    case ULEX_TAG_FALSE:
        return "bool(false)";
    case ULEX_TAG_TRUE:
        return "bool(true)";
    case ULEX_TAG_LONG:
        return "int(" + std::to_string(p->value.lval) + ")";
    case ULEX_TAG_DOUBLE:
        return "double(" + double_text(p->value.dval) + ")";
    case ULEX_TAG_STRING:
        return "string(" + std::to_string(p->value.str->len) + ") \"" +
               std::string(value_string(*p)) + "\"";
    case ULEX_TAG_ARRAY:
        return array_dump(p->value.arr);
    case ULEX_TAG_RESOURCE:
        return "resource(" + std::to_string(p->value.res->id) + ", " +
               resource_kind_name(p->value.res) + ")";
    case ULEX_TAG_FUNCTION:
        return "function(" + std::string(p->value.fn->label) + ")";
    default:
        return "unknown";
    }
}

} // namespace ulex

using namespace ulex;

// Null bytes give an empty string, whatever len says.
extern "C" ulex_string *moru_string_new(const char *bytes, size_t len, int persistent) {
    return string_new(bytes ? std::string_view(bytes, len) : std::string_view(), persistent != 0);
}

extern "C" void moru_value_set_string(ulex_value *v, const char *bytes, size_t len) {
    value_set_string(*v, bytes ? std::string_view(bytes, len) : std::string_view());
}

extern "C" void moru_value_copy(ulex_value *dst, const ulex_value *src) { value_copy(*dst, *src); }

extern "C" void moru_value_release(ulex_value *v) { value_release(*v); }

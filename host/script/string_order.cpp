// Sorting strings. Each is sorted beside its first 8 bytes as one big-endian
// integer, so that most comparisons are one of integers and read no string:
// following each string's pointer is what a sort of many strings waits on.
// The sort's memory (the keyed strings and the merges' spare half) is kept
// for the next sort while it is small: a fresh block costs a page fault for
// each 4 KiB of it, which for a sort done again and again costs as much as
// the comparisons.
#include "string_order.hpp"

#include <bit>
#include <cstdint>
#include <cstring>

namespace ulex::script {
namespace {

struct Keyed {
    uint64_t prefix; // the first 8 bytes, the most significant first, 0 past the end
    ulex_string *string;
};

uint64_t prefix_of(const ulex_string &s) {
    uint64_t word = 0;
    std::memcpy(&word, s.val, std::min<size_t>(s.len, 8));
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// Equal prefixes leave the order to the whole strings: "ab" and "ab\0" share one.
inline bool less(const Keyed &x, const Keyed &y) {
    if (x.prefix != y.prefix) return x.prefix < y.prefix;
    return string_order(*x.string, *y.string) < 0;
}

void insertion_sort(Keyed *first, Keyed *last) {
    for (Keyed *i = first + 1; i < last; ++i) {
        Keyed v = *i;
        Keyed *j = i;
        for (; j > first && less(v, j[-1]); --j) *j = j[-1];
        *j = v;
    }
}

constexpr ptrdiff_t kRun = 16; // runs this short are sorted by insertion

// A stable merge sort of [first, last) with room for half of it in `spare`:
// each half is sorted, the first is moved aside and the two are merged back,
// the first half's element taken on a tie.
void merge_sort(Keyed *first, Keyed *last, Keyed *spare) {
    ptrdiff_t n = last - first;
    if (n <= kRun) return insertion_sort(first, last);
    Keyed *middle = first + n / 2;
    merge_sort(first, middle, spare);
    merge_sort(middle, last, spare);
    if (!less(*middle, middle[-1])) return; // already in order
    Keyed *left = spare, *left_end = std::copy(first, middle, spare);
    Keyed *right = middle, *out = first;
    while (left < left_end && right < last) *out++ = less(*right, *left) ? *right++ : *left++;
    std::copy(left, left_end, out); // what is left of the right half is in place
}

// The largest sort whose memory is kept for the next: 128 K strings, 3 MiB.
constexpr size_t kKeptStrings = size_t{1} << 17;

} // namespace

void sort_strings(std::vector<ulex_value> &strings) {
    static thread_local std::vector<Keyed> kept;
    std::vector<Keyed> fresh;
    size_t n = strings.size();
    std::vector<Keyed> &keyed = n <= kKeptStrings ? kept : fresh;
    keyed.resize(n + n / 2 + 1); // the strings, then the merges' spare half
    for (size_t i = 0; i < n; ++i)
        keyed[i] = {prefix_of(*strings[i].value.str), strings[i].value.str};
    merge_sort(keyed.data(), keyed.data() + n, keyed.data() + n);
    for (size_t i = 0; i < n; ++i) strings[i].value.str = keyed[i].string;
}

} // namespace ulex::script

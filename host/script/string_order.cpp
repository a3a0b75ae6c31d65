// Sorting strings. Each is sorted beside its first 8 bytes as one big-endian
// integer, so that most comparisons are one of integers and read no string:
// following each string's pointer is what a sort of many strings waits on.
#include "string_order.hpp"

#include <cstdint>

namespace ulex::script {
namespace {

struct Keyed {
    uint64_t prefix; // the first 8 bytes, the most significant first, 0 past the end
    ulex_value value;
};

uint64_t prefix_of(const ulex_string &s) {
    unsigned char bytes[8] = {};
    std::memcpy(bytes, s.val, std::min<size_t>(s.len, 8));
    uint64_t prefix = 0;
    for (unsigned char b : bytes) prefix = prefix << 8 | b;
    return prefix;
}

} // namespace

void sort_strings(std::vector<ulex_value> &strings) {
    std::vector<Keyed> keyed;
    keyed.reserve(strings.size());
    for (const ulex_value &v : strings) keyed.push_back({prefix_of(*v.value.str), v});
    // Equal prefixes leave the order to the whole strings: "ab" and "ab\0"
    // share one.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &x, const Keyed &y) {
        if (x.prefix != y.prefix) return x.prefix < y.prefix;
        return string_order(*x.value.value.str, *y.value.value.str) < 0;
    });
    for (size_t i = 0; i < keyed.size(); ++i) strings[i] = keyed[i].value;
}

} // namespace ulex::script

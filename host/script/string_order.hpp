// The bytewise order of strings, as `<` and sort() compare them. Strings
// that are compared most (one-byte characters, words sharing a prefix) are
// short: their bytes are compared here, and only what lies past a shared
// prefix of 16 bytes goes to memcmp.
#pragma once

#include <ulex/ulex.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace ulex::script {

inline int string_order(const ulex_string &a, const ulex_string &b) {
    size_t common = std::min(a.len, b.len);
    size_t i = 0;
    for (size_t inline_end = std::min<size_t>(common, 16); i < inline_end; ++i)
        if (a.val[i] != b.val[i])
            return static_cast<unsigned char>(a.val[i]) < static_cast<unsigned char>(b.val[i]) ? -1
                                                                                               : 1;
    if (i < common) {
        int c = std::memcmp(a.val + i, b.val + i, common - i);
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return (a.len > b.len) - (a.len < b.len);
}

// Sorts string values by string_order, equal ones kept in their order.
void sort_strings(std::vector<ulex_value> &strings);

} // namespace ulex::script

// The signatures the references document (docs/functions.md, docs/builtins.md),
// read as the function and built-in reference tests hold them against the tables.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace support {

struct Signature {
    size_t required = 0;
    size_t total = 0;                 // any_count for "..."
    std::vector<size_t> by_reference; // 1-based positions
    bool operator==(const Signature &) const = default;
};
inline constexpr size_t any_count = static_cast<size_t>(-1);

// "2..3 by ref [1 3]", "1..any by ref []".
std::string describe(const Signature &s);

// Every entry line of the reference at PATH: "- `NAME(kind a, &kind b[, kind c])`: ...", where a
// line may name several ("- `upper(string s)`, `lower(string s)`: ..."); "..." takes any number.
// A name documented twice goes to `twice`.
std::map<std::string, Signature> documented_signatures(const std::string &path,
                                                       std::vector<std::string> &twice);

} // namespace support

// The functions every script has without a module: print, dump, str, int, len,
// chr, ord, cells, defined, kind and exit.
#pragma once

#include "owned_value.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ulex::script {

// A built-in's complaint about its arguments; the machine adds the line.
struct BuiltinError {
    std::string message;
};

// Thrown by exit(code): unwinds the script, which then ends with that status.
struct ExitRequest {
    int code;
};

// The arguments are the machine's own stack entries, read in place.
using Args = std::span<const ulex_value>;
using Builtin = Value (*)(Args args);

// One row per built-in: its name, how many arguments it takes, which of them
// are passed by reference, and the routine. A by-reference argument arrives
// as a ULEX_TAG_REFERENCE value whose ref is the caller's variable or element.
struct BuiltinRow {
    static constexpr uint8_t any = 255; // max_args of a built-in taking any number

    std::string_view name;
    uint8_t min_args;
    uint8_t max_args;
    uint32_t by_reference; // bit i set: argument i is passed by reference
    Builtin fn;

    bool arg_by_reference(size_t i) const { return i < 32 && ((by_reference >> i) & 1u); }
};

// The built-in of that name, or null.
const BuiltinRow *find_builtin(std::string_view name);

} // namespace ulex::script

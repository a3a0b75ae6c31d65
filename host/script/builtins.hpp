// The functions every script has without a module: print, dump, str, int, len,
// chr, ord, cells, defined, kind and exit.
#pragma once

#include "owned_value.hpp"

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

// The built-in of that name, or null.
Builtin find_builtin(std::string_view name);

} // namespace ulex::script

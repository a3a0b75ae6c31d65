// The functions every script has without a module, in one table: text,
// arrays, numbers, time, input and output, and the value built-ins.
#pragma once

#include "script_value.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace ulex::script {

// A built-in's warning: the machine reports "NAME(): message" at the call's
// line, as for a module function, and the call gives `result` (null for a
// misfit; false where a built-in's failure is false, as read_file's is).
struct BuiltinWarning {
    std::string message;
    Value result;
};

// A built-in's error: it stops the script at the call's line, as any run-time
// error, unless a try catches it; `value` is what throw() threw, else null.
struct BuiltinError {
    std::string message;
    Value value;
};

// Thrown by exit(code): unwinds the script, which then ends with that status.
struct ExitRequest {
    int code;
};

// The arguments are the machine's own stack entries, read in place. Their
// number fits the row: the call site checks it.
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
    bool takes(size_t argc) const {
        return argc >= min_args && (max_args == any || argc <= max_args);
    }
};

// Calls a function value from within a built-in with these arguments, as a
// call in the script would: its result, or the error it raised thrown on.
Value call_function_value(const ulex_value &function, std::span<const ulex_value> args);

// The built-in of that name, or null.
const BuiltinRow *find_builtin(std::string_view name);
// Every row, for the reference page's test.
std::span<const BuiltinRow> builtin_rows();

} // namespace ulex::script

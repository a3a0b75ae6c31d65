// The argument-info records: they exist only to tell the host which arguments
// are passed by reference, so a handler can write into the caller's variable.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>

namespace vitrel {

// One header entry (no required count declared) and one entry per argument;
// the rows of the functions that take arguments by reference make them
// (startup/call_frame.hpp).
template <uint8_t... ByReference>
struct ArgInfo {
    static constexpr ulex_arg_info entries[] = {
        {{.required_num_args = UINTPTR_MAX}, nullptr, 0, 0, 0, 0, 0},
        {{.name = nullptr}, nullptr, 0, ByReference, 0, 0, 0}...};
};

} // namespace vitrel

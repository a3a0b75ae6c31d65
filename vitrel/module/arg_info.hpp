// The argument-info records: they exist only to tell the host which arguments
// are passed by reference, so a handler can write into the caller's variable.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>

namespace vitrel {

// One header entry (no required count declared) and one entry per argument.
template <uint8_t... ByReference>
struct ArgInfo {
    static constexpr ulex_arg_info entries[] = {
        {{.required_num_args = UINTPTR_MAX}, nullptr, 0, 0, 0, 0, 0},
        {{.name = nullptr}, nullptr, 0, ByReference, 0, 0, 0}...};
};

inline constexpr auto &kColorContentArgs = ArgInfo<0, 1, 1, 1>::entries;
inline constexpr auto &kPairContentArgs = ArgInfo<0, 1, 1>::entries;
inline constexpr auto &kInstrArgs = ArgInfo<1>::entries;
inline constexpr auto &kMousemaskArgs = ArgInfo<0, 1>::entries;
inline constexpr auto &kGetmouseArgs = ArgInfo<1>::entries;
inline constexpr auto &kMouseTrafoArgs = ArgInfo<1, 1>::entries;
inline constexpr auto &kWmouseTrafoArgs = ArgInfo<0, 1, 1>::entries;
inline constexpr auto &kGetyxArgs = ArgInfo<0, 1, 1>::entries;
inline constexpr auto &kGetmaxyxArgs = ArgInfo<0, 1, 1>::entries;

} // namespace vitrel

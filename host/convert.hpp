// The integer conversion of any value, as int() and moru_convert_to_integer do it.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>

namespace ulex {

int64_t value_to_integer(const ulex_value &v); // no change to v

} // namespace ulex

// Calling a module function by its name, as the interpreter does: the
// arguments in a frame, the result in a value the caller releases.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>
#include <string_view>

namespace support {

// False, with the result left null, when no function has the name.
bool call_by_name(std::string_view name, ulex_value *args, uint32_t argc, ulex_value &result);

} // namespace support

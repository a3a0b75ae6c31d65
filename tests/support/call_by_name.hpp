// Calling a loaded module function by its name, for tests that go around the
// script language: the host's function list looks the name up (a script's call
// is bound once, when it is compiled) and the call goes through the host's call
// path, the arguments in a frame, the result in a value the caller releases.
#pragma once

#include <ulex/ulex.h>

#include <cstdint>
#include <string_view>

namespace support {

// False, with the result left null, when no function has the name.
bool call_by_name(std::string_view name, ulex_value *args, uint32_t argc, ulex_value &result);

} // namespace support

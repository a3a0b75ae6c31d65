// The guard's warning, as a script sees it after "vitrel_NAME(): ".
#pragma once

#include <string_view>

namespace support {

inline constexpr std::string_view kGuardText =
    "You must initialize vitrel via vitrel_init(), before calling any vitrel functions.";

} // namespace support

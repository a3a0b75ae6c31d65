// The text output and positioning functions on the standard screen.
#pragma once

#include "startup/call_frame.hpp"

#include <span>

namespace vitrel {

inline constexpr std::span<const ulex_function_entry> kTextOutputRows{};

} // namespace vitrel

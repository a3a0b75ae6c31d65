// Making and deleting windows, pads and panels.
#pragma once

#include "startup/call_frame.hpp"

#include <span>

namespace vitrel {

inline constexpr std::span<const ulex_function_entry> kMakerRows{};

} // namespace vitrel

// The queries that return text from the standard screen and the terminal.
#pragma once

#include "startup/call_frame.hpp"

#include <span>

namespace vitrel {

inline constexpr std::span<const ulex_function_entry> kTextQueryRows{};

} // namespace vitrel

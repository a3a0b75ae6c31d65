// Calling a module function from a script.
#pragma once

#include "loader.hpp"

#include <ulex/ulex.h>

namespace ulex {

// args[i] for a by-reference position holds a value of ULEX_TAG_REFERENCE whose
// value.ref is the caller's variable slot; result starts null.
void call_function(const Function &fn, ulex_value *args, uint32_t argc, ulex_value &result);

} // namespace ulex

// The companion's function table: every family's rows, in the order the host
// lists them, and the terminating all-zero row.
#pragma once

#include <ulex/ulex.h>

namespace vitrel::ext {

extern const ulex_function_entry *const kFunctionTable;

} // namespace vitrel::ext

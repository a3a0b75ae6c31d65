// The messages for arguments that do not fit a function, made here for module
// functions, built-ins and script functions alike, so they read the same.
#pragma once

#include <ulex/ulex.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace ulex {

// "expects exactly 2 arguments, 1 given"; "at least" or "at most" when the
// function takes from `required` to `most` arguments.
std::string count_misfit(size_t required, size_t most, size_t given);
// "expects argument 2 to be an integer, boolean given"
std::string kind_misfit(size_t position, std::string_view expected, const ulex_value &given);

} // namespace ulex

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
// "expects argument 3 to be a step other than 0, 0 given": a requirement
// other than a kind, and what was given instead.
std::string argument_misfit(size_t position, std::string_view requirement, std::string_view given);
// "argument 2 must be a variable", for an argument taken by reference
std::string variable_misfit(size_t position);
// "argument 2 lies inside argument 1": two by-reference arguments of one call
// where the first named lies in the other
std::string nested_misfit(size_t inner, size_t outer);

} // namespace ulex

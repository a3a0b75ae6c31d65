// Argument misfit messages, with the kind nouns of kinds.cpp.
#include "misfits.hpp"

#include "kinds.hpp"

namespace ulex {

// Words the complaints about a wrong argument count or kind. With 2 required and 3 at most, 1
// given yields "at least 2 arguments" and 4 given yields "at most 3 arguments".
std::string count_misfit(size_t required, size_t most, size_t given) {
    const char *bound = required == most ? "exactly" : given < required ? "at least" : "at most";
    size_t n = given < required ? required : most;
    return std::string("expects ") + bound + " " + std::to_string(n) +
           (n == 1 ? " argument, " : " arguments, ") + std::to_string(given) + " given";
}

std::string kind_misfit(size_t position, std::string_view expected, const ulex_value &given) {
    return argument_misfit(position, "to be " + std::string(expected), value_kind_noun(given));
}

std::string argument_misfit(size_t position, std::string_view requirement, std::string_view given) {
    return "expects argument " + std::to_string(position) + " " + std::string(requirement) + ", " +
           std::string(given) + " given";
}

std::string variable_misfit(size_t position) {
    return "argument " + std::to_string(position) + " must be a variable";
}

std::string nested_misfit(size_t inner, size_t outer) {
    return "argument " + std::to_string(inner) + " lies inside argument " + std::to_string(outer);
}

} // namespace ulex

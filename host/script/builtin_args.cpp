// The misfits of built-in arguments, kept out of line: they are the cold path.
#include "builtin_args.hpp"

#include "misfits.hpp"

namespace ulex::script {

// Throws, so nothing after a call to it runs; a built-in that must give something other than null
// throws BuiltinWarning itself, as handle_arg does with false.
void misfit(std::string message) { throw BuiltinWarning{std::move(message), Value()}; }

void wrong_kind(Args args, size_t i, std::string_view expected) {
    // Indexes count from 0, messages from 1: i = 0 is reported as argument 1.
    misfit(kind_misfit(i + 1, expected, args[i]));
}

void check_result_length(size_t length) {
    if (length > max_result_length)
        misfit("expects a result of at most " + std::to_string(max_result_length) + " bytes, " +
               std::to_string(length) + " given");
}

ulex_value &array_in_place(Args args, size_t i) {
    if (args[i].type_info != ULEX_TAG_REFERENCE) misfit(variable_misfit(i + 1));
    ulex_value &target = *args[i].value.ref;
    if (target.type_info != ULEX_TAG_ARRAY) misfit(kind_misfit(i + 1, "an array", target));
    // Separated only after both checks, so a misfit leaves the array as it was; later writes then
    // miss other variables that shared it.
    value_separate(target);
    return target;
}

std::string c_string_arg(Args args, size_t i, std::string_view what) {
    std::string_view s = string_arg(args, i);
    // C would stop at the NUL, so a path "a\0b" would open "a".
    if (s.find('\0') != std::string_view::npos)
        misfit(argument_misfit(i + 1, "to be " + std::string(what) + " without NUL bytes",
                               "string holding one"));
    return std::string(s);
}

} // namespace ulex::script

// The misfits of built-in arguments, kept out of line: they are the cold path.
#include "builtin_args.hpp"

#include "misfits.hpp"

#include <cmath>

namespace ulex::script {

void misfit(std::string message) { throw BuiltinWarning{std::move(message), Value()}; }

void wrong_kind(Args args, size_t i, std::string_view expected) {
    misfit(kind_misfit(i + 1, expected, args[i]));
}

void check_result_length(size_t length) {
    if (length > max_result_length)
        misfit("expects a result of at most " + std::to_string(max_result_length) + " bytes, " +
               std::to_string(length) + " given");
}

ulex_value &array_in_place(Args args, size_t i) {
    if (args[i].type_info != ULEX_TAG_REFERENCE)
        misfit("argument " + std::to_string(i + 1) + " must be a variable");
    ulex_value &target = *args[i].value.ref;
    if (target.type_info != ULEX_TAG_ARRAY) misfit(kind_misfit(i + 1, "an array", target));
    value_separate(target);
    return target;
}

std::string c_string_arg(Args args, size_t i, std::string_view what) {
    std::string_view s = string_arg(args, i);
    if (s.find('\0') != std::string_view::npos)
        misfit("expects argument " + std::to_string(i + 1) + " to be " + std::string(what) +
               " without NUL bytes, string holding one given");
    return std::string(s);
}

namespace {

int sign(double d) { return (d > 0) - (d < 0); }

// An integer against a double that is not NaN.
int compare_mixed(int64_t i, double d) {
    constexpr double two63 = 9223372036854775808.0;
    if (d >= two63) return -1;
    if (d < -two63) return 1;
    double whole = std::trunc(d);
    auto t = static_cast<int64_t>(whole);
    if (i != t) return i < t ? -1 : 1;
    return -sign(d - whole);
}

} // namespace

int compare_numbers(const ulex_value &a, const ulex_value &b) {
    bool ai = a.type_info == ULEX_TAG_LONG, bi = b.type_info == ULEX_TAG_LONG;
    if (ai && bi) return (a.value.lval > b.value.lval) - (a.value.lval < b.value.lval);
    bool an = !ai && std::isnan(a.value.dval), bn = !bi && std::isnan(b.value.dval);
    if (an || bn) return an - bn;
    if (ai) return compare_mixed(a.value.lval, b.value.dval);
    if (bi) return -compare_mixed(b.value.lval, a.value.dval);
    return (a.value.dval > b.value.dval) - (a.value.dval < b.value.dval);
}

} // namespace ulex::script

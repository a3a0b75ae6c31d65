// sort(a, less): any values in the order a script's function gives, stably.
// `less` may fail, or change the variable it sorts: the array is held whole
// while it runs and the values are ordered apart from it, so that until the
// order is found nothing in `a` moves, and a failure leaves it as it was.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "kinds.hpp"

#include <algorithm>
#include <vector>

namespace ulex::script {
namespace {

bool goes_before(const ulex_value &less, const ulex_value &x, const ulex_value &y) {
    const ulex_value pair[] = {x, y};
    Value r = call_function_value(less, pair);
    switch (r.raw().type_info) {
    case ULEX_TAG_TRUE:
        return true;
    case ULEX_TAG_FALSE:
        return false;
    case ULEX_TAG_LONG:
        return r.raw().value.lval != 0;
    default:
        throw BuiltinError{std::string("sort(): less must return a boolean, ") +
                               value_kind_noun(r.raw()) + " given",
                           {}};
    }
}

} // namespace

Value sort_with_less(Args args, ulex_value &target) {
    const ulex_value &less = args[1];
    if (less.type_info != ULEX_TAG_FUNCTION) wrong_kind(args, 1, "a function");
    Value held = Value::copy_of(target);
    const ulex_array *a = held.raw().value.arr;
    std::vector<ulex_value> order; // the held array's values, not counted again
    order.reserve(array_count(a));
    for (const ArrayEntry &e : array_entries(a)) order.push_back(*e.value);
    std::stable_sort(order.begin(), order.end(), [&](const ulex_value &x, const ulex_value &y) {
        return goes_before(less, x, y);
    });
    Value sorted = array_for(order.size());
    for (const ulex_value &v : order) array_append(sorted.raw(), v);
    value_release(target);
    target = sorted.release();
    return Value();
}

} // namespace ulex::script

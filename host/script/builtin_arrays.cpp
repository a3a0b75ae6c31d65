// The array built-ins. keys, values, has and slice read their array in place;
// remove, pop, sort and reverse change the caller's array, which their row passes by
// reference, without copying it when no other variable shares it.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"
#include "string_order.hpp"

#include "kinds.hpp"
#include "misfits.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace ulex::script {
namespace {

ArrayKey key_arg(Args args, size_t i) {
    const ulex_value &key = *deref(&args[i]);
    if (key.type_info == ULEX_TAG_LONG) return ArrayKey{true, key.value.lval, {}};
    if (key.type_info != ULEX_TAG_STRING) wrong_kind(args, i, "an integer or a string");
    return ArrayKey{false, 0, {key.value.str->val, key.value.str->len}};
}

// The raw value under an entry's key.
Value key_value(const ArrayEntry &e) {
    return e.key.is_int ? Value::integer(e.key.i) : Value::string(e.key.s);
}

} // namespace

Value builtin_keys(Args args) {
    const ulex_array *a = array_arg(args, 0);
    Value out = array_for(array_count(a));
    for (const ArrayEntry &e : array_entries(a)) array_append(out.raw(), key_value(e).raw());
    return out;
}

Value builtin_values(Args args) {
    const ulex_array *a = array_arg(args, 0);
    Value out = array_for(array_count(a));
    for (const ArrayEntry &e : array_entries(a)) array_append(out.raw(), *e.value);
    return out;
}

Value builtin_has(Args args) {
    const ulex_array *a = array_arg(args, 0);
    return Value::boolean(array_find(a, key_arg(args, 1)) != nullptr);
}

// By position, as substr counts bytes: integer keys are renumbered from 0,
// string keys kept.
Value builtin_slice(Args args) {
    const ulex_array *a = array_arg(args, 0);
    Range r = range_arg(args, 1, array_count(a));
    Value out = array_for(r.end - r.start);
    for (size_t i = r.start; i < r.end; ++i) {
        ArrayEntry e = array_entry_at(a, i);
        if (e.key.is_int)
            array_append(out.raw(), *e.value);
        else
            value_copy(*array_lookup_or_insert(out.raw(), e.key), *e.value);
    }
    return out;
}

// The element taken out, or null when the key has none.
Value builtin_remove(Args args) {
    ulex_value &a = array_in_place(args, 0);
    ArrayKey key = key_arg(args, 1);
    ulex_value out;
    if (!array_remove(a, key, out)) return Value();
    return Value::adopt(out);
}

Value builtin_pop(Args args) {
    ulex_value &a = array_in_place(args, 0);
    ulex_value out;
    if (!array_pop(a, out)) return Value();
    return Value::adopt(out);
}

// Numbers numerically or strings bytewise, equal values kept in their order;
// an array that mixes them, or holds other kinds, is a misfit and is left as
// it was.
Value builtin_sort(Args args) {
    ulex_value &target = array_in_place(args, 0);
    if (args.size() == 2) return sort_with_less(args, target);
    ulex_array *a = target.value.arr;
    if (array_count(a) == 0) {
        array_renumber(target); // the next key is the count, as after any sort
        return Value();
    }
    const ulex_value &first = *array_entry_at(a, 0).value;
    bool numbers = is_number(first);
    for (const ArrayEntry &e : array_entries(a)) {
        bool fits = numbers ? is_number(*e.value) : e.value->type_info == ULEX_TAG_STRING;
        if (fits) continue;
        std::string given = e.value == &first ? std::string(value_kind_noun(first)) + " element"
                                              : std::string(value_kind_noun(first)) + " and " +
                                                    value_kind_noun(*e.value) + " elements";
        misfit(argument_misfit(1, "to hold only numbers or only strings", given));
    }
    std::vector<ulex_value> sorted;
    sorted.reserve(array_count(a));
    for (const ArrayEntry &e : array_entries(a)) sorted.push_back(*e.value);
    if (numbers)
        std::stable_sort(
            sorted.begin(), sorted.end(),
            [](const ulex_value &x, const ulex_value &y) { return compare_numbers(x, y) < 0; });
    else
        sort_strings(sorted);
    // The values go back into the elements' slots in their new order: each is
    // still held once.
    for (size_t i = 0; i < sorted.size(); ++i) *array_entry_at(a, i).value = sorted[i];
    array_renumber(target);
    return Value();
}

// The values in the opposite order, the keys numbered again from 0 as sort
// numbers them.
Value builtin_reverse(Args args) {
    ulex_value &target = array_in_place(args, 0);
    ulex_array *a = target.value.arr;
    for (size_t i = 0, j = array_count(a); i + 1 < j; ++i, --j)
        std::swap(*array_entry_at(a, i).value, *array_entry_at(a, j - 1).value);
    array_renumber(target);
    return Value();
}

} // namespace ulex::script

/*
 * Nulls the result before the lookup, so the early return for an unknown name cannot leave a stale
 * value.
 */
#include "tests/support/call_by_name.hpp"

#include "calls.hpp"

namespace support {

bool call_by_name(std::string_view name, ulex_value *args, uint32_t argc, ulex_value &result) {
    ulex_set_null(&result);
    const ulex::Function *fn = ulex::find_function(name);
    if (fn == nullptr) return false;
    ulex::call_function(*fn, args, argc, result);
    return true;
}

} // namespace support

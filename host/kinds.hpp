// The kinds of value by their two names: the short one that kind() and dump()
// show, and the noun every message uses ("boolean given").
#pragma once

#include <ulex/ulex.h>

namespace ulex {

const char *value_kind_name(const ulex_value &v); // "null", "bool", "int", ...
const char *value_kind_noun(const ulex_value &v); // "null", "boolean", "integer", ...

} // namespace ulex

// One table of the kinds of value, so that kind(), dump() and every message
// name a kind the same way wherever it appears.
#include "kinds.hpp"

#include "value.hpp"

namespace ulex {
namespace {

struct Kind {
    uint32_t tag;
    const char *name;
    const char *noun;
};

constexpr Kind kinds[] = {
    {ULEX_TAG_NULL, "null", "null"},
    {ULEX_TAG_FALSE, "bool", "boolean"},
    {ULEX_TAG_TRUE, "bool", "boolean"},
    {ULEX_TAG_LONG, "int", "integer"},
    {ULEX_TAG_DOUBLE, "double", "double"},
    {ULEX_TAG_STRING, "string", "string"},
    {ULEX_TAG_ARRAY, "array", "array"},
    {ULEX_TAG_RESOURCE, "resource", "resource"},
    {ULEX_TAG_FUNCTION, "function", "function"},
};
constexpr Kind unknown{0, "unknown", "unknown value"};

const Kind &kind_of(const ulex_value &v) {
    uint32_t tag = deref(&v)->type_info;
    for (const Kind &k : kinds)
        if (k.tag == tag) return k;
    return unknown;
}

} // namespace

const char *value_kind_name(const ulex_value &v) { return kind_of(v).name; }
const char *value_kind_noun(const ulex_value &v) { return kind_of(v).noun; }

} // namespace ulex

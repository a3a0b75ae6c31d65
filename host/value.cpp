// Values and strings: copy shares counted payloads, release drops them, and
// separate gives a writer its own copy (copy on write); printing and equality.
#include "value.hpp"

#include "array.hpp"
#include "resources.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace ulex {

ulex_string *string_new(std::string_view bytes, bool persistent) {
    auto *s =
        static_cast<ulex_string *>(std::malloc(offsetof(ulex_string, val) + bytes.size() + 1));
    if (s == nullptr) std::abort();
    s->refcount = 1;
    s->flags = persistent ? kStringPersistent : 0;
    s->len = bytes.size();
    if (!bytes.empty()) std::memcpy(s->val, bytes.data(), bytes.size());
    s->val[bytes.size()] = '\0';
    return s;
}

void string_release(ulex_string *s) {
    if (--s->refcount == 0) std::free(s);
}

void string_append(ulex_value &v, std::string_view tail) {
    ulex_string *s = v.value.str;
    size_t len = s->len + tail.size();
    s = static_cast<ulex_string *>(std::realloc(s, offsetof(ulex_string, val) + len + 1));
    if (s == nullptr) std::abort();
    if (!tail.empty()) std::memcpy(s->val + s->len, tail.data(), tail.size());
    s->len = len;
    s->val[len] = '\0';
    v.value.str = s;
}

std::string double_text(double d) {
    if (std::isnan(d)) return "nan";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, d);
    std::string text(buf, ec == std::errc() ? end : buf);
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

void value_release(ulex_value &v) {
    switch (v.type_info) {
    case ULEX_TAG_STRING:
        string_release(v.value.str);
        break;
    case ULEX_TAG_ARRAY:
        array_release(v.value.arr);
        break;
    case ULEX_TAG_RESOURCE:
        resource_release(v.value.res);
        break;
    default:
        break;
    }
    ulex_set_null(&v);
}

void value_separate(ulex_value &v) {
    if (v.type_info == ULEX_TAG_STRING && v.value.str->refcount > 1) {
        ulex_string *old = v.value.str;
        v.value.str = string_new({old->val, old->len}, old->flags & kStringPersistent);
        string_release(old);
    } else if (v.type_info == ULEX_TAG_ARRAY && v.value.arr->refcount > 1) {
        ulex_array *old = v.value.arr;
        v.value.arr = array_duplicate(old);
        array_release(old);
    }
}

void value_set_string(ulex_value &v, std::string_view bytes) {
    v.value.str = string_new(bytes, false);
    v.type_info = ULEX_TAG_STRING;
}

void value_set_double(ulex_value &v, double d) {
    v.value.dval = d;
    v.type_info = ULEX_TAG_DOUBLE;
}

std::string_view value_string(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    if (p->type_info != ULEX_TAG_STRING) return {};
    return {p->value.str->val, p->value.str->len};
}

bool value_equal(const ulex_value &a, const ulex_value &b) {
    const ulex_value *x = deref(&a), *y = deref(&b);
    if (x->type_info != y->type_info) return false;
    switch (x->type_info) {
    case ULEX_TAG_LONG:
        return x->value.lval == y->value.lval;
    case ULEX_TAG_DOUBLE:
        return x->value.dval == y->value.dval;
    case ULEX_TAG_STRING:
        return value_string(*x) == value_string(*y);
    case ULEX_TAG_ARRAY:
        return array_equal(x->value.arr, y->value.arr);
    case ULEX_TAG_RESOURCE:
        return x->value.res == y->value.res;
    default:
        return true; // null, false, true: the tag is the value
    }
}

bool value_truthy(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_NULL:
    case ULEX_TAG_FALSE:
        return false;
    case ULEX_TAG_LONG:
        return p->value.lval != 0;
    case ULEX_TAG_DOUBLE:
        return p->value.dval != 0.0;
    case ULEX_TAG_STRING:
        return p->value.str->len != 0;
    case ULEX_TAG_ARRAY:
        return array_count(p->value.arr) != 0;
    default:
        return true;
    }
}

std::string value_text(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_NULL:
        return "null";
    case ULEX_TAG_FALSE:
        return "false";
    case ULEX_TAG_TRUE:
        return "true";
    case ULEX_TAG_LONG:
        return std::to_string(p->value.lval);
    case ULEX_TAG_DOUBLE:
        return double_text(p->value.dval);
    case ULEX_TAG_STRING:
        return std::string(value_string(*p));
    default:
        return value_dump(*p);
    }
}

std::string value_dump(const ulex_value &v) {
    const ulex_value *p = deref(&v);
    switch (p->type_info) {
    case ULEX_TAG_NULL:
        return "null";
    case ULEX_TAG_FALSE:
        return "bool(false)";
    case ULEX_TAG_TRUE:
        return "bool(true)";
    case ULEX_TAG_LONG:
        return "int(" + std::to_string(p->value.lval) + ")";
    case ULEX_TAG_DOUBLE:
        return "double(" + double_text(p->value.dval) + ")";
    case ULEX_TAG_STRING:
        return "string(" + std::to_string(p->value.str->len) + ") \"" +
               std::string(value_string(*p)) + "\"";
    case ULEX_TAG_ARRAY:
        return array_dump(p->value.arr);
    case ULEX_TAG_RESOURCE:
        return "resource(" + std::to_string(p->value.res->id) + ", " +
               resource_kind_name(p->value.res) + ")";
    default:
        return "unknown";
    }
}

} // namespace ulex

using namespace ulex;

extern "C" ulex_string *moru_string_new(const char *bytes, size_t len, int persistent) {
    return string_new(bytes ? std::string_view(bytes, len) : std::string_view(), persistent != 0);
}

extern "C" void moru_value_set_string(ulex_value *v, const char *bytes, size_t len) {
    value_set_string(*v, bytes ? std::string_view(bytes, len) : std::string_view());
}

extern "C" void moru_value_copy(ulex_value *dst, const ulex_value *src) { value_copy(*dst, *src); }

extern "C" void moru_value_release(ulex_value *v) { value_release(*v); }

// The one-byte strings of each thread. The table holds one reference to each
// string it has made, given back when the thread ends; a string a script
// still holds lives on until the script lets it go.
#include "byte_strings.hpp"

namespace ulex::script {
namespace {

struct ByteStrings {
    ulex_string *strings[256] = {};
    ~ByteStrings() {
        for (ulex_string *s : strings)
            if (s != nullptr) string_release(s);
    }
};

thread_local ByteStrings table;

} // namespace

Value byte_string(unsigned char byte) {
    ulex_string *&s = table.strings[byte];
    if (s == nullptr) {
        char c = static_cast<char>(byte);
        s = string_new({&c, 1}, false);
    }
    ++s->refcount;
    ulex_value v;
    v.value.str = s;
    v.type_info = ULEX_TAG_STRING;
    return Value::adopt(v);
}

} // namespace ulex::script

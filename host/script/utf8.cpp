// A character's terminal columns, by the C library for the program's locale.
#include "utf8.hpp"

#include <cwchar>

namespace ulex::script {

int utf8_char_width(const Utf8Char &c) {
    // ASCII, the C0 and C1 controls and DEL, and invalid bytes: one column.
    if (!c.valid || c.code < 0xA0) return 1;
    int w = ::wcwidth(static_cast<wchar_t>(c.code));
    return w < 0 ? 1 : w;
}

} // namespace ulex::script

// Bounded formatting and copying: the result always fits the buffer and is
// always NUL-terminated, however long the source.
#include <ulex/ulex.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Returns the number of bytes stored, without the NUL.
extern "C" int ap_ulex_snprintf(char *buf, size_t len, const char *format, ...) {
    if (buf == nullptr || len == 0) return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buf, len, format, args);
    va_end(args);
    if (n < 0) {
        buf[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < len ? n : static_cast<int>(len - 1);
}

// Returns the length of src, as strlcpy does, so a caller can tell it was cut.
extern "C" size_t ulex_strlcpy(char *dst, const char *src, size_t size) {
    if (src == nullptr) src = "";
    size_t n = std::strlen(src);
    if (dst != nullptr && size != 0) {
        size_t copied = n < size ? n : size - 1;
        std::memcpy(dst, src, copied);
        dst[copied] = '\0';
    }
    return n;
}

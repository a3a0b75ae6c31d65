// UTF-8 for the wide-character functions: scripts hold text as UTF-8 bytes,
// curses wide characters are code points (wchar_t is UCS-4 with glibc), so
// the conversion is the same in every locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vitrel::ext::utf8 {

// A code point's bytes into out (room for 4); one that is no character
// (a surrogate, past U+10FFFF) is written as U+FFFD. Returns the length.
inline size_t encode(uint32_t c, char *out) {
    if ((c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff) c = 0xfffd;
    auto byte = [](uint32_t b) { return static_cast<char>(static_cast<unsigned char>(b)); };
    if (c < 0x80) {
        out[0] = byte(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = byte(0xc0 | (c >> 6));
        out[1] = byte(0x80 | (c & 0x3f));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = byte(0xe0 | (c >> 12));
        out[1] = byte(0x80 | ((c >> 6) & 0x3f));
        out[2] = byte(0x80 | (c & 0x3f));
        return 3;
    }
    out[0] = byte(0xf0 | (c >> 18));
    out[1] = byte(0x80 | ((c >> 12) & 0x3f));
    out[2] = byte(0x80 | ((c >> 6) & 0x3f));
    out[3] = byte(0x80 | (c & 0x3f));
    return 4;
}

// The code point at the start of text, taking its bytes off; false for bytes
// that are no well-formed UTF-8 (overlong forms and surrogates included).
inline bool decode(std::string_view &text, uint32_t &c) {
    if (text.empty()) return false;
    auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = at(0);
    size_t length = lead < 0x80                   ? 1
                    : lead >= 0xc2 && lead < 0xe0 ? 2
                    : lead >= 0xe0 && lead < 0xf0 ? 3
                    : lead >= 0xf0 && lead < 0xf5 ? 4
                                                  : 0;
    if (length == 0 || text.size() < length) return false;
    static constexpr uint32_t kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    c = lead & kLeadBits[length];
    for (size_t i = 1; i < length; ++i) {
        if ((at(i) & 0xc0) != 0x80) return false;
        c = (c << 6) | (at(i) & 0x3f);
    }
    if (c < kLeast[length] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff)) return false;
    text.remove_prefix(length);
    return true;
}

} // namespace vitrel::ext::utf8

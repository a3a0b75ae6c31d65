// Strings read as UTF-8 characters and terminal columns. A string stays
// bytes: a byte that starts no valid sequence (a stray continuation byte, a
// truncated, overlong or surrogate form, or one past U+10FFFF) is a
// character of its own, one column wide, so every string splits into
// characters and nothing is lost or merged.
#pragma once

#include <cstddef>
#include <string_view>

namespace ulex::script {

struct Utf8Char {
    char32_t code; // the code point; for an invalid byte, the byte itself
    size_t length; // its bytes, 1 to 4
    bool valid;
};

// The character that starts at byte `at` of `s` (at < s.size()).
inline Utf8Char utf8_char_at(std::string_view s, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    auto follows = [&](size_t i, unsigned lo, unsigned hi) {
        return at + i < s.size() && byte(i) >= lo && byte(i) <= hi;
    };
    unsigned b0 = byte(0);
    if (b0 < 0x80) return {b0, 1, true};
    Utf8Char invalid{b0, 1, false};
    if (b0 < 0xC2) return invalid;
    if (b0 < 0xE0) {
        if (!follows(1, 0x80, 0xBF)) return invalid;
        return {(b0 & 0x1Fu) << 6 | (byte(1) & 0x3Fu), 2, true};
    }
    if (b0 < 0xF0) {
        // E0 needs A0..BF after it (no overlong form), ED 80..9F (no surrogate).
        unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!follows(1, lo, hi) || !follows(2, 0x80, 0xBF)) return invalid;
        return {(b0 & 0x0Fu) << 12 | (byte(1) & 0x3Fu) << 6 | (byte(2) & 0x3Fu), 3, true};
    }
    if (b0 < 0xF5) {
        // F0 needs 90..BF after it (no overlong form), F4 80..8F (up to U+10FFFF).
        unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
        if (!follows(1, lo, hi) || !follows(2, 0x80, 0xBF) || !follows(3, 0x80, 0xBF))
            return invalid;
        return {(b0 & 0x07u) << 18 | (byte(1) & 0x3Fu) << 12 | (byte(2) & 0x3Fu) << 6 |
                    (byte(3) & 0x3Fu),
                4, true};
    }
    return invalid;
}

// The columns a character takes, as the C library's wcwidth says for the
// locale: 2 for a wide one, 0 for a combining mark; 1 for an invalid byte, a
// control character and one the locale cannot show.
int utf8_char_width(const Utf8Char &c);

} // namespace ulex::script

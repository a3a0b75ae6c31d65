// Wide cells between UTF-8 and curses's cchar_t, through setcchar and
// getcchar.
#include "vitrel_ext/wide_cells.hpp"

#include "vitrel_ext/routines.hpp"
#include "vitrel_ext/utf8.hpp"

namespace vitrel::ext {

// Turns UTF-8 text into a curses wide cell and back. This check fills an array of code points,
// which add_character packs with setcchar and writes at the cursor; read_character runs the other
// way, from win_wch through getcchar to UTF-8. "e" followed by U+0301 is three bytes and passes
// with a count of 2, while "ab" fails because b takes a column. Empty text and a NUL code point
// are refused too, since L'\0' ends the array.
bool one_character(std::string_view text, wchar_t (&wide)[CCHARW_MAX + 1]) {
    size_t count = 0;
    while (!text.empty()) {
        uint32_t c = 0;
        if (count == CCHARW_MAX || !utf8::decode(text, c) || c == 0) return false;
        wide[count] = static_cast<wchar_t>(c);
        // After the base, only marks that take no column of their own.
        if (count > 0 && wcwidth(wide[count]) != 0) return false;
        ++count;
    }
    wide[count] = L'\0';
    return count > 0;
}

void warn_not_a_character(std::string_view text, bool marks_allowed) {
    if (marks_allowed)
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING,
                           "expects one character as UTF-8 (a base and at most %d combining "
                           "marks), %zu bytes given that are not",
                           CCHARW_MAX - 1, text.size());
    else
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING,
                           "expects one character as UTF-8, %zu bytes given that are not",
                           text.size());
}

void add_character(ulex_value *result, WINDOW *window, std::string_view ch, attr_t attributes,
                   short pair) {
    wchar_t wide[CCHARW_MAX + 1];
    if (!one_character(ch, wide)) {
        warn_not_a_character(ch, true);
        return;
    }
    cchar_t cell{};
    // The pair is checked first, so setcchar runs only for one that pairs_exist accepts; either
    // failure gives ERR without a warning.
    if (!pairs_exist(attributes, pair) || setcchar(&cell, wide, attributes, pair, nullptr) == ERR) {
        ulex_set_long(result, ERR);
        return;
    }
    ulex_set_long(result, wadd_wch(window, &cell));
}

void add_character_at(ulex_value *result, WINDOW *window, int y, int x, std::string_view ch,
                      attr_t attributes, short pair) {
    wchar_t wide[CCHARW_MAX + 1];
    if (!one_character(ch, wide)) {
        warn_not_a_character(ch, true);
        return;
    }
    // The move waits until the text has passed, so bad text leaves the cursor where it was. A
    // refused colour pair shows only in add_character, after the move.
    if (wmove(window, y, x) == ERR) {
        ulex_set_long(result, ERR);
        return;
    }
    add_character(result, window, ch, attributes, pair);
}

void read_character(ulex_value *result, WINDOW *window, ulex_value *ch, ulex_value *attributes,
                    ulex_value *pair) {
    cchar_t cell{};
    int read = win_wch(window, &cell);
    // On a failed read the three variables keep their old values and only the result tells of it.
    if (read == OK) {
        wchar_t wide[CCHARW_MAX + 1] = {};
        attr_t attrs = 0;
        short colour = 0;
        getcchar(&cell, wide, &attrs, &colour, nullptr);
        // Four bytes for each possible code point; no room for a NUL is needed, as the length is
        // passed along.
        char bytes[CCHARW_MAX * 4];
        size_t length = 0;
        for (const wchar_t *w = wide; *w != L'\0'; ++w)
            length += utf8::encode(static_cast<uint32_t>(*w), bytes + length);
        moru_value_release(ch);
        moru_value_set_string(ch, bytes, length);
        store_integer(attributes, attrs);
        store_integer(pair, colour);
    }
    ulex_set_long(result, read);
}

} // namespace vitrel::ext

// The input functions written out by hand: a line of text into a buffer of
// the size asked for, and whole characters between UTF-8 and curses.
#include "vitrel_ext/input.hpp"

#include "vitrel_ext/text_reads.hpp"
#include "vitrel_ext/utf8.hpp"
#include "vitrel_ext/wide_cells.hpp"

namespace vitrel::ext {

// ncurses reads a negative length as "no limit": a length is taken only in
// the range a buffer is made for.
void get_line(ulex_value *result, WINDOW *window, ulex_value *text, int64_t count) {
    if (count < 0 || count > kMaxLineBytes) {
        ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING,
                           "the length must be 0 to %lld bytes, %lld given",
                           static_cast<long long>(kMaxLineBytes), static_cast<long long>(count));
        ulex_set_long(result, ERR);
        return;
    }
    text_into(result, text, static_cast<int>(count), ::wgetnstr, window);
}

void get_character(ulex_value *result, WINDOW *window, ulex_value *c) {
    wint_t got = 0;
    int read = wget_wch(window, &got);
    if (read == OK) {
        char bytes[4];
        size_t length = utf8::encode(static_cast<uint32_t>(got), bytes);
        moru_value_release(c);
        moru_value_set_string(c, bytes, length);
    } else if (read == KEY_CODE_YES) {
        store_integer(c, static_cast<int64_t>(got));
    }
    ulex_set_long(result, read);
}

void unget_wch(ulex_value *result, std::string_view character) {
    wchar_t wide[CCHARW_MAX + 1];
    if (!one_character(character, wide) || wide[1] != L'\0') {
        warn_not_a_character(character, false);
        return;
    }
    ulex_set_long(result, ::unget_wch(wide[0]));
}

} // namespace vitrel::ext

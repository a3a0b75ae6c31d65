// The input functions written out by hand: a line of text into a buffer of
// the size asked for, and whole characters between UTF-8 and curses.
#include "vitrel_ext/input.hpp"

#include "vitrel_ext/text_reads.hpp"
#include "vitrel_ext/utf8.hpp"
#include "vitrel_ext/wide_cells.hpp"
#include "windows/screen_bounds.hpp"

#include <langinfo.h>

#include <cstring>

namespace vitrel::ext {

namespace {

// ncurses's wgetnstr edits bytes: Backspace takes the last byte of a character
// typed as several, and the length can stop a character part way. Such pieces
// show as nothing on the screen; they are taken out of the line, so that it
// holds what the user saw. Any other byte stays as it was typed. Returns the
// new length.
size_t drop_partial_characters(char *bytes, size_t size) {
    size_t kept = 0;
    size_t at = 0;
    while (at < size) {
        auto lead = static_cast<unsigned char>(bytes[at]);
        size_t length = lead >= 0xc2 && lead < 0xe0   ? 2
                        : lead >= 0xe0 && lead < 0xf0 ? 3
                        : lead >= 0xf0 && lead < 0xf5 ? 4
                                                      : 1;
        size_t continued = 1;
        while (continued < length && at + continued < size &&
               (static_cast<unsigned char>(bytes[at + continued]) & 0xc0) == 0x80)
            ++continued;
        if (continued == length) {
            std::memmove(bytes + kept, bytes + at, length);
            kept += length;
        }
        at += continued;
    }
    return kept;
}

} // namespace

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
    if (!lies_on_screen(window)) {
        ulex_set_long(result, ERR);
        return;
    }
    auto *buffer = static_cast<char *>(moru_request_alloc(static_cast<size_t>(count) + 1));
    buffer[0] = '\0';
    int done = ::wgetnstr(window, buffer, static_cast<int>(count));
    size_t length = std::strlen(buffer);
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0)
        length = drop_partial_characters(buffer, length);
    moru_value_release(text);
    moru_value_set_string(text, buffer, length);
    moru_request_free(buffer);
    ulex_set_long(result, done);
}

void get_character(ulex_value *result, WINDOW *window, ulex_value *c) {
    wint_t got = 0;
    int read = lies_on_screen(window) ? wget_wch(window, &got) : ERR;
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

int mvwgetch(WINDOW *window, int y, int x) {
    return lies_on_screen(window) ? ::mvwgetch(window, y, x) : ERR;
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

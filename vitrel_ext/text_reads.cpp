// Text into a variable through a buffer: a line's text, sized for the
// window's line.
#include "vitrel_ext/text_reads.hpp"

#include <climits>
#include <cstring>

namespace vitrel::ext {

void text_into(ulex_value *result, ulex_value *text, int bytes,
               int (*routine)(WINDOW *, char *, int), WINDOW *window) {
    auto *buffer = static_cast<char *>(moru_request_alloc(static_cast<size_t>(bytes) + 1));
    buffer[0] = '\0';
    int done = routine(window, buffer, bytes);
    moru_value_release(text);
    moru_value_set_string(text, buffer, std::strlen(buffer));
    moru_request_free(buffer);
    ulex_set_long(result, done);
}

void read_line(ulex_value *result, WINDOW *window, ulex_value *text, int64_t count) {
    // Room for the rest of the line in multi-byte characters, a cell holding
    // up to CCHARW_MAX of them; winnstr is given the room, never more, since
    // ncurses reads a negative count as "no limit".
    int64_t room = int64_t{getmaxx(window)} * CCHARW_MAX * MB_LEN_MAX;
    int64_t wanted = count < 0 || count > room ? room : count;
    text_into(result, text, static_cast<int>(wanted), ::winnstr, window);
}

void read_line_at(ulex_value *result, WINDOW *window, int y, int x, ulex_value *text,
                  int64_t count) {
    if (wmove(window, y, x) == ERR) {
        ulex_set_long(result, ERR);
        return;
    }
    read_line(result, window, text, count);
}

} // namespace vitrel::ext

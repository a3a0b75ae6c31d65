// A line's text into a variable, in a buffer sized for the window's line.
#include "vitrel_ext/text_reads.hpp"

#include <climits>
#include <cstring>

namespace vitrel::ext {

void read_line(ulex_value *result, WINDOW *window, ulex_value *text, int64_t count) {
    // Room for the rest of the line in multi-byte characters, a cell holding
    // up to CCHARW_MAX of them; winnstr is given the room, never more, since
    // ncurses reads a negative count as "no limit".
    int64_t room = int64_t{getmaxx(window)} * CCHARW_MAX * MB_LEN_MAX;
    int64_t wanted = count < 0 || count > room ? room : count;
    auto *line = static_cast<char *>(moru_request_alloc(static_cast<size_t>(wanted) + 1));
    line[0] = '\0';
    int stored = winnstr(window, line, static_cast<int>(wanted));
    moru_value_release(text);
    moru_value_set_string(text, line, std::strlen(line));
    moru_request_free(line);
    ulex_set_long(result, stored);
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

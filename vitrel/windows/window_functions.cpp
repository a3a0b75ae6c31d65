// The window functions written out: a string with an optional count, a move
// whose coordinates may be of any type, and the two queries that write into
// the caller's variables.
#include "windows/window_functions.hpp"

#include "module/host_values.hpp"

namespace vitrel {
namespace {

// getyx and getmaxyx: the row into the first variable, then the column.
void write_pair(ulex_call_frame *frame, ulex_value *result, int (*row_of)(const WINDOW *),
                int (*column_of)(const WINDOW *)) {
    ulex_value *handle = nullptr, *row = nullptr, *column = nullptr;
    if (moru_parse_parameters(frame->argc, kPositionSpec.text, &handle, &row, &column) == -1)
        return;
    WINDOW *window = fetch_window(handle);
    if (refused(result, window)) return;
    store_integer(row, row_of(window));
    store_integer(column, column_of(window));
}

} // namespace

// A count of 0 (the default) writes the whole text; any other count, a
// negative one included, goes to waddnstr.
void vitrel_waddstr(ulex_call_frame *frame, ulex_value *result) {
    ulex_value *handle = nullptr;
    char *text = nullptr;
    size_t length = 0;
    int64_t count = 0;
    if (moru_parse_parameters(frame->argc, "rs|l", &handle, &text, &length, &count) == -1) return;
    WINDOW *window = fetch_window(handle);
    if (refused(result, window)) return;
    ulex_set_long(result,
                  count != 0 ? waddnstr(window, text, narrow<int>(count)) : waddstr(window, text));
}

void vitrel_wmove(ulex_call_frame *frame, ulex_value *result) {
    ulex_value *handle = nullptr, *row = nullptr, *column = nullptr;
    if (moru_parse_parameters(frame->argc, "rzz", &handle, &row, &column) == -1) return;
    WINDOW *window = fetch_window(handle);
    if (refused(result, window)) return;
    int64_t x = integer_of(column);
    int64_t y = integer_of(row);
    ulex_set_long(result, wmove(window, narrow<int>(y), narrow<int>(x)));
}

void vitrel_getyx(ulex_call_frame *frame, ulex_value *result) {
    write_pair(frame, result, getcury, getcurx);
}

void vitrel_getmaxyx(ulex_call_frame *frame, ulex_value *result) {
    write_pair(frame, result, getmaxy, getmaxx);
}

} // namespace vitrel

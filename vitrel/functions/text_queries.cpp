// vitrel_instr: the text from the cursor to the end of its line on the
// standard screen, stored into the caller's variable.
#include "functions/text_queries.hpp"

#include <climits>
#include <cstring>

namespace vitrel {

void vitrel_instr(ulex_call_frame *frame, ulex_value *result) {
    Parsed<kInstrSpec, Guarded, ulex_value *> in;
    if (!in.take(frame, result)) return;
    auto [text] = in.values();
    // Room for a whole line of multi-byte characters, a cell holding up to
    // CCHARW_MAX of them; winnstr is given the size, so it stops short of it
    // rather than overflow (plain instr stops after COLS bytes instead).
    size_t capacity = static_cast<size_t>(COLS > 0 ? COLS : 0) * CCHARW_MAX * MB_LEN_MAX + 1;
    char *line = static_cast<char *>(moru_request_alloc(capacity));
    line[0] = '\0';
    int stored = winnstr(stdscr, line, static_cast<int>(capacity - 1));
    moru_value_release(text);
    moru_value_set_string(text, line, std::strlen(line));
    moru_request_free(line);
    UInt::set(result, static_cast<uint32_t>(stored));
}

} // namespace vitrel

// The screen-dump readers: a file is read as a dump first, and handed to
// ncurses only when it holds one.
#include "functions/text_output.hpp"

#include <cstdio>

namespace vitrel::dumps {
namespace {

bool holds_dump(const char *file) {
    std::FILE *stream = std::fopen(file, "rb");
    if (stream == nullptr) return false;
    WINDOW *image = getwin(stream);
    std::fclose(stream);
    if (image == nullptr) return false;
    delwin(image);
    return true;
}

} // namespace

int scr_restore(const char *file) { return holds_dump(file) ? ::scr_restore(file) : ERR; }
int scr_init(const char *file) { return holds_dump(file) ? ::scr_init(file) : ERR; }
int scr_set(const char *file) { return holds_dump(file) ? ::scr_set(file) : ERR; }

} // namespace vitrel::dumps

// The script's standard output. To a terminal each line goes out at once, as
// a person watches it; to a file or a pipe stdio's buffer gathers lines into
// writes of a block (4 KiB or more). Buffered lines go out before anything
// else can reach the same place first: a module call (which may write to the
// terminal), a diagnostic, eprint, a read of standard input, the modules'
// shut-down (endwin) and the end of the program.
#pragma once

#include <atomic>
#include <string_view>

namespace ulex::script {

// print's and dump's line: the text, then a newline.
void write_output_line(std::string_view text);
// Writes out what the buffer holds.
void flush_output();

namespace detail {
extern std::atomic<bool> output_pending;
}
// One load while nothing waits: the machine asks before every module call.
inline void flush_pending_output() {
    if (detail::output_pending.load(std::memory_order_relaxed)) flush_output();
}

} // namespace ulex::script

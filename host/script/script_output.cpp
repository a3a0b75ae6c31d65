// The script's standard output, through stdio's stdout: line by line to a
// terminal, in blocks to anything else, with the flag that tells the machine
// a block waits.
#include "script_output.hpp"

#include "diagnostics.hpp"

#include <unistd.h>

#include <cstdio>

namespace ulex::script {

std::atomic<bool> detail::output_pending{false};

void write_output_line(std::string_view text) {
    static const bool to_terminal = isatty(STDOUT_FILENO) == 1;
    // Diagnostics held while the terminal was in a full-screen mode come first.
    check_held_diagnostics();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    if (to_terminal)
        std::fflush(stdout);
    else
        detail::output_pending.store(true, std::memory_order_relaxed);
}

void flush_output() {
    detail::output_pending.store(false, std::memory_order_relaxed);
    std::fflush(stdout);
}

} // namespace ulex::script

// Diagnostics: one line each, on standard error or the chosen log, naming the
// script position of the calling thread.
#pragma once

#include <atomic>
#include <cstdio>
#include <string>

namespace ulex {

void set_log(std::FILE *out); // default stderr
// The reason the first write to a log other than stderr failed; 0 while none has.
int log_write_error();
// Sees each diagnostic line bound for stderr first; returning true keeps it
// from being written there (the program holds it for later).
using StderrFilter = bool (*)(const std::string &line);
void set_stderr_filter(StderrFilter filter);
// While the filter holds lines back, the program is asked again whether to
// let them out (its check sees whether the terminal is back to normal) as
// soon as that may have changed: when a module call returns, and before the
// script writes to standard output.
using HeldCheck = void (*)();
void set_held_check(HeldCheck check);
void set_diagnostics_held(bool held);
namespace detail {
extern std::atomic<bool> g_diagnostics_held;
void run_held_check();
} // namespace detail
// One load while nothing is held.
inline void check_held_diagnostics() {
    if (detail::g_diagnostics_held.load(std::memory_order_relaxed)) detail::run_held_check();
}
// The script position that diagnostics name, on the calling thread.
void set_location(const char *file, int line);
// "FILE:LINE: LEVEL: FUNCTION(): MESSAGE", the function part only while a
// module function is being called.
void report(int severity, const std::string &message);
// The line that counts the repeats of a diagnostic dropped at the end of a
// run of them (see repeats.hpp), if any were.
void report_dropped_repeats();
// "FILE:LINE: error: MESSAGE" for an error that stops the script.
void report_error(const std::string &message);
// "FILE:LINE:COLUMN: error: MESSAGE" for a syntax error, found before anything runs.
void report_syntax_error(const std::string &file, int line, int column, const std::string &message);
// "ulex: MESSAGE" for the program's own failures: options, files, modules.
void report_program(const std::string &message);

} // namespace ulex

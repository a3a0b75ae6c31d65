// Diagnostics: one line each, on standard error or the chosen log, naming the
// script position of the calling thread.
#pragma once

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

// The built-in routines, by family, for the one table in builtins.cpp. Each
// finds its arguments' number as its row gives it and checks their kinds.
#pragma once

#include "builtins.hpp"

namespace ulex::script {

// builtin_values.cpp: values and the script's end
Value builtin_print(Args args);
Value builtin_dump(Args args);
Value builtin_str(Args args);
Value builtin_int(Args args);
Value builtin_len(Args args);
Value builtin_chr(Args args);
Value builtin_ord(Args args);
Value builtin_cells(Args args);
Value builtin_defined(Args args);
Value builtin_kind(Args args);
Value builtin_throw(Args args);
Value builtin_exit(Args args);

// builtin_format.cpp
Value builtin_format(Args args);

// builtin_text.cpp
Value builtin_substr(Args args);
// A start past the end gives -1 even for an empty needle, while one too far below zero is clamped
// to 0.
Value builtin_find(Args args);
// A start of -4 on "abcabc" becomes 2, so "abc" is found at 0, not at 3.
Value builtin_rfind(Args args);
Value builtin_starts_with(Args args);
Value builtin_ends_with(Args args);
// The search resumes after each match in the source, so inserted text is not searched again: "aaa"
// with "aa" replaced by "b" gives "ba".
Value builtin_replace(Args args);
// With a separator empty pieces are kept ("a,,b" gives three), and an empty string gives one empty
// piece; without one it gives an empty array.
Value builtin_split(Args args);
// Each element's text is produced twice, and both passes must agree in length because the first
// sizes the result.
Value builtin_join(Args args);
Value builtin_upper(Args args);
Value builtin_lower(Args args);
Value builtin_trim(Args args);
Value builtin_repeat(Args args);
Value builtin_chars(Args args);
Value builtin_width(Args args);
Value builtin_clip(Args args);

// builtin_arrays.cpp
Value builtin_keys(Args args);
Value builtin_values(Args args);
Value builtin_has(Args args);
Value builtin_slice(Args args);
Value builtin_remove(Args args);
Value builtin_pop(Args args);
Value builtin_sort(Args args);
Value builtin_reverse(Args args);
// builtin_sort_less.cpp: sort(a, less), from builtin_sort
Value sort_with_less(Args args, ulex_value &target);

// builtin_numbers.cpp
Value builtin_abs(Args args);
Value builtin_min(Args args);
Value builtin_max(Args args);
Value builtin_floor(Args args);
Value builtin_ceil(Args args);
Value builtin_sqrt(Args args);
Value builtin_random(Args args);
Value builtin_seed(Args args);
Value builtin_range(Args args);

// builtin_time.cpp
Value builtin_clock(Args args);
Value builtin_time(Args args);
Value builtin_date(Args args);

// builtin_io.cpp
Value builtin_eprint(Args args);
Value builtin_read_file(Args args);
Value builtin_read_lines(Args args);
Value builtin_write_file(Args args);
Value builtin_getenv(Args args);

// builtin_files.cpp
Value builtin_open(Args args);
Value builtin_read(Args args);
Value builtin_read_line(Args args);
Value builtin_write(Args args);
Value builtin_seek(Args args);
Value builtin_tell(Args args);
Value builtin_flush(Args args);
Value builtin_close(Args args);

// builtin_paths.cpp
Value builtin_list_dir(Args args);
Value builtin_stat(Args args);
Value builtin_exists(Args args);
Value builtin_mkdir(Args args);
Value builtin_remove_file(Args args);
Value builtin_rename(Args args);
Value builtin_cwd(Args args);

// builtin_processes.cpp
Value builtin_getpid(Args args);
Value builtin_kill(Args args);
// A failed exec sends its errno through a close-on-exec pipe and fails the call; end of file there
// means the program started. Death by signal gives 128 plus its number, so SIGKILL gives 137.
Value builtin_run(Args args);

// builtin_system.cpp
Value builtin_reopen_input(Args args);
Value builtin_setenv(Args args);
Value builtin_unsetenv(Args args);
Value builtin_system(Args args);
// 1.5 becomes 1 s and 500000000 ns; other signals resume the remaining time. NaN is refused.
Value builtin_sleep(Args args);
Value builtin_last_error(Args args);

} // namespace ulex::script

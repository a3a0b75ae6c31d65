// A diagnostic repeated without end (a loop that calls a function before the
// terminal could be set up, say) would flood the output: past a limit in a
// row, the repeats are dropped and counted.
#pragma once

#include <cstddef>
#include <string>

namespace ulex {

// How many diagnostics with one message in a row are shown.
inline constexpr size_t kRepeatLimit = 500;

// Whether the diagnostic, with this level and message, is one too many of the
// same in a row. `summary` receives the line that counts the repeats dropped
// before it when it is a different one, else stays empty.
bool drop_repeat(const std::string &level, const std::string &message, std::string &summary);
// The line that counts the repeats dropped since the last one shown, and
// starts counting afresh; empty when none were dropped.
std::string take_repeat_summary();

} // namespace ulex

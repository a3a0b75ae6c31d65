// Reading the script to run: a file or a pipe, never more than a script can be.
#pragma once

#include <string>

namespace ulex::cli {

// The largest script read: far beyond any script written by hand, and small
// enough that compiling it fits in memory.
inline constexpr size_t kMaxScriptBytes = size_t{64} << 20;

// The whole of the script at `path`, or false and why not: the system's
// reason, not a file or a pipe (a device such as /dev/zero never ends), too
// large, or out of memory.
bool read_script(const std::string &path, std::string &out, std::string &error);

} // namespace ulex::cli

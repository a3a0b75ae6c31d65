// Reading the script to run: a file or a pipe, never more than a script can be.
#pragma once

#include <string>

namespace ulex::cli {

// The whole of the script at `path`, or false and why not: the system's
// reason, not a file or a pipe (a device such as /dev/zero never ends), too
// large, or out of memory.
bool read_script(const std::string &path, std::string &out, std::string &error);

} // namespace ulex::cli

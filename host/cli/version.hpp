// What `ulex --version` prints.
#pragma once

#include <cstdio>

namespace ulex::cli {

// The program's version, the host API number and build id, each loaded module
// with its version, and the curses library the modules brought in.
void print_version(std::FILE *out);

} // namespace ulex::cli

// Running a script: a parsed program is compiled to bytecode and run by the
// virtual machine inside the current request, which reports the error that stops it.
#pragma once

#include "ast.hpp"

#include <csignal>
#include <string>
#include <vector>

namespace ulex::script {

// Set by the program's signal handlers; the script stops with "interrupted"
// at the next call or loop iteration.
extern volatile std::sig_atomic_t interrupt_requested;

// The script's exit status: its exit() code, 0 at a normal end, 1 after an
// error (already reported with file and line). Diagnostics name the file and
// line of the program's file table, or `file` for a program parsed without
// the loader; `args` become the array ARGV. `end` runs when the script has
// stopped and before its variables are released: ending the request there
// destroys the resources they still hold all together, rather
// than one by one as the variables go. Every value the script made
// is released before this returns. The program's tree is released once it
// is compiled, before the script runs.
int run(Program &&program, const std::string &file, const std::vector<std::string> &args,
        void (*end)());

} // namespace ulex::script

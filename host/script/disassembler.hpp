// The disassembler: a compiled program's code as text, one instruction a
// line, for whoever works on the compiler or the machine (ulex --bytecode).
#pragma once

#include "ast.hpp"
#include "code.hpp"

#include <cstdio>
#include <string>

namespace ulex::script {

// Every function's code: its header, then each instruction's offset, source
// line, name, operand and further words, with the names, literals and call
// targets they stand for.
void disassemble(const CompiledProgram &program, const std::vector<SourceFile> &files,
                 std::FILE *out);

// Compiles the program within the current request, as run() would, and
// prints its code to `out`; a compile error is reported as run() reports it.
// The status: 0, or 1 after an error.
int print_bytecode(const Program &program, const std::string &file, std::FILE *out);

} // namespace ulex::script

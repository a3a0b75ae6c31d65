// The compiler: turns a parsed program into bytecode, with every variable
// resolved to a frame slot and every call site bound to its callee.
#pragma once

#include "ast.hpp"
#include "code.hpp"

#include <string>
#include <vector>

namespace ulex::script {

// Every error one compilation found, in source order; as a ScriptError, the first.
struct CompileErrors : ScriptError {
    std::vector<ScriptError> all;
};

// Compiles within the current request, after the modules are loaded: module
// functions are bound here. A function definition that clashes with a
// built-in, a module function or another definition throws ScriptError; so
// do a call of a name that is no variable and no function and a call of a
// script function with the wrong number of arguments, which are collected
// as compiling goes on and thrown together as CompileErrors. A function body
// the loader passed over that does not parse throws its SyntaxError, which
// outranks the others: the first in the order the files were read.
void compile(const Program &program, CompiledProgram &out);

// The program's files as diagnostics name them: those the loader read, or
// `file` alone for a program parsed without it.
std::vector<SourceFile> files_of(const Program &program, const std::string &file);

// compile(), with a compile error reported at its file and line: false then.
bool compile_or_report(const Program &program, const std::vector<SourceFile> &files,
                       CompiledProgram &out);

} // namespace ulex::script

// The compiler: turns a parsed program into bytecode, with every variable
// resolved to a frame slot and every call site bound to its callee.
#pragma once

#include "ast.hpp"
#include "code.hpp"

namespace ulex::script {

// Compiles within the current request, after the modules are loaded: module
// functions are bound here. A function definition that clashes with a
// built-in, a module function or another definition throws ScriptError.
void compile(const Program &program, CompiledProgram &out);

} // namespace ulex::script

// Reading a script with the files it includes into one program: each
// `include "PATH"` at the top level is replaced by the statements of PATH
// (relative to the including file), read once however often it is included.
#pragma once

#include "ast.hpp"

#include <string>
#include <string_view>

namespace ulex::script {

// `name` is the script's path, or "-" for code not read from a file (its
// includes are then relative to the working directory). A file that cannot be
// read or has a syntax error is reported, naming that file and line, and
// false returned; but the functions' bodies are parsed only when compiled,
// which reports an error in one as the loader would have.
bool load_program(std::string_view source, const std::string &name, Program &program);

} // namespace ulex::script

// The top-level statements of a program, one at a time, in the order they
// run, and the functions' bodies: from the program's tree, or parsed again
// from the tokens of the files the loader read.
#pragma once

#include "ast.hpp"

#include <functional>

namespace ulex::script {

// Calls `visit` on each top-level statement, includes replaced by the
// statements of their files; a statement parsed again is released once
// `visit` returns, so that only one statement's tree is held at a time.
void each_top_level_statement(const Program &program,
                              const std::function<void(const Stmt &)> &visit);

// The body of function `index` of the program: as the program holds it, or
// parsed into `parsed` from the tokens the loader kept; null, with the first
// syntax error, when it has one.
const Block *function_body(const Program &program, size_t index, Block &parsed, SyntaxError &error);

// The names statement `s`, of the top level, declares or passes to a call
// outside any block (an anonymous function's are its own), in order.
void names_of(const Stmt &s, std::vector<TopLevelName> &out);

// Calls `visit` on each top-level name of the program in order, includes
// replaced by the names of their files: those the loader gathered, or those
// of the program's tree.
void each_top_level_name(const Program &program,
                         const std::function<void(const TopLevelName &)> &visit);

} // namespace ulex::script

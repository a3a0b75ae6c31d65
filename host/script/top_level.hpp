// The top-level statements of a program, one at a time, in the order they
// run: from its tree, or parsed again from the files the loader read.
#pragma once

#include "ast.hpp"

#include <functional>

namespace ulex::script {

// Calls `visit` on each top-level statement, includes replaced by the
// statements of their files; a statement parsed again is released once
// `visit` returns, so that only one statement's tree is held at a time.
void each_top_level_statement(const Program &program,
                              const std::function<void(const Stmt &)> &visit);

} // namespace ulex::script

// The script parser: statements by recursive descent, expressions by a Pratt
// table, producing the program tree or the first syntax error.
#pragma once

#include "ast.hpp"
#include "lexer.hpp"

#include <string_view>

namespace ulex::script {

// Deep nesting is refused rather than risking the stack, in the parser and
// later in the compiler, which walks the same tree.
inline constexpr int max_nesting = 200;     // open parentheses, brackets, blocks, prefix operators
inline constexpr int max_tree_depth = 1000; // height of one expression, e.g. a+b+c+...

// How much of each function definition a sink takes.
enum class Definitions {
    Whole,      // parsed, body and all
    Signatures, // its name and parameters; the body passed over by its braces,
                // unbuilt and unchecked but for their balance, to be parsed later
    None,       // passed over whole, as in a file known to parse
};

// Takes each top-level item of a file as soon as it is parsed.
struct ItemSink {
    virtual Definitions definitions() const { return Definitions::Whole; }
    virtual void function(FunctionDef &&f) = 0;
    virtual void statement(StmtPtr s) = 0;

  protected:
    ~ItemSink() = default;
};

// One file's items handed to `sink` in order, each before the next is read;
// false, with the first syntax error, when the file has one (the items
// handed over before it are then of no use).
bool parse_items(const TokenList &tokens, ItemSink &sink, SyntaxError &error);

// A function's body, from token `at` (FunctionDef::body_token) of a list
// parse_items passed, its tokens' columns kept at `columns` of the list
// (TokenList::keep_columns); false, with the first syntax error, when it has one.
bool parse_body(const TokenList &tokens, size_t at, size_t columns, Block &out, SyntaxError &error);

// One file's statements and functions; its lines count from `first_line`.
// A malformed token anywhere is the error, before any syntax error.
// `include` statements stay in the tree for the program loader to expand.
bool parse(std::string_view source, Program &program, SyntaxError &error, int first_line = 1);

// How a binary operator is written: its token's spelling.
std::string_view spelling(BinaryOp op);

} // namespace ulex::script

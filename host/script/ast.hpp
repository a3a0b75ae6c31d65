// The syntax tree the parser builds and the compiler translates: expressions,
// statements and the program with its function definitions.
#pragma once

#include "lexer.hpp"
#include "node_pool.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ulex::script {

enum class ExprKind {
    Null,
    Bool,
    Integer,
    Double,
    String,
    Name,
    Array,
    Unary, // - ~
    Not,
    Binary, // arithmetic, bitwise, comparison, ..
    And,
    Or,
    Call,
    Index,
    Default,  // left ?? right
    Function, // fn (params) { body }
};

enum class BinaryOp {
#define BINARY(op, token, precedence) op,
#include "tokens.def"
};

enum class UnaryOp { Negate, BitNot };

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;
struct FunctionDef;

struct ArrayItem {
    ExprPtr key; // null for an item that takes the next integer key
    ExprPtr value;
};

// One node type with the fields each kind uses; the kind says which.
struct Expr {
    ExprKind kind;
    int line = 0;
    int column = 0;
    int depth = 1; // height of the subtree, bounded by the parser

    bool boolean = false;
    int64_t integer = 0;
    double number = 0.0;
    std::string text; // a string literal's bytes or a name
    UnaryOp unary_op = UnaryOp::Negate;
    BinaryOp binary_op = BinaryOp::Add;
    ExprPtr left;  // operand, callee, or indexed value
    ExprPtr right; // right operand, or index key (null for the append form a[])
    std::vector<ExprPtr> args;
    std::vector<ArrayItem> items;
    std::unique_ptr<FunctionDef> function; // an anonymous function's definition

    Expr(ExprKind k, int l, int c) : kind(k), line(l), column(c) {}
    static void *operator new(size_t size) { return take_node(size); }
    static void operator delete(void *node, size_t size) { give_node(node, size); }
};

// A literal: null, a boolean, a number or a string.
inline bool is_literal(const Expr &e) {
    switch (e.kind) {
    case ExprKind::Null:
    case ExprKind::Bool:
    case ExprKind::Integer:
    case ExprKind::Double:
    case ExprKind::String:
        return true;
    default:
        return false;
    }
}

// A copy of literal `e`, to outlive the tree that holds it.
inline ExprPtr literal_copy(const Expr &e) {
    auto copy = std::make_unique<Expr>(e.kind, e.line, e.column);
    copy->boolean = e.boolean;
    copy->integer = e.integer;
    copy->number = e.number;
    copy->text = e.text;
    return copy;
}

// Calls `visit` on each operand of `e`, in source order: left, right, the
// arguments, each array item's key and value (an anonymous function's body
// is no operand).
template <class Visit>
void each_operand(const Expr &e, const Visit &visit) {
    if (e.left) visit(*e.left);
    if (e.right) visit(*e.right);
    for (const ExprPtr &a : e.args) visit(*a);
    for (const ArrayItem &item : e.items) {
        if (item.key) visit(*item.key);
        visit(*item.value);
    }
}

enum class StmtKind {
    Let,
    Const,
    Assign,
    Expression,
    If,
    While,
    For,
    Return,
    Break,
    Continue,
    Include,
    Try
};

struct Stmt;
using StmtPtr = std::unique_ptr<Stmt>;
using Block = std::vector<StmtPtr>;

struct IfBranch {
    ExprPtr condition;
    Block body;
};

struct Stmt {
    StmtKind kind;
    int line = 0;

    std::string name;      // let's or const's name; for's value variable; include's path;
                           // try's catch variable
    std::string key_name;  // for's key variable, empty when absent
    ExprPtr target;        // assignment target: a name or an index chain
    bool compound = false; // target op= value
    bool defaults = false; // target ??= value
    BinaryOp compound_op = BinaryOp::Add;
    ExprPtr value; // let, assign, expression, return (may be null), while/for subject
    std::vector<IfBranch> branches; // if and each else if
    Block else_body;                // also try's catch block
    bool has_else = false;
    Block body; // while, for, try

    Stmt(StmtKind k, int l) : kind(k), line(l) {}
    static void *operator new(size_t size) { return take_node(size); }
    static void operator delete(void *node, size_t size) { give_node(node, size); }
};

struct FunctionDef {
    std::string name; // empty for an anonymous function
    std::vector<std::string> params;
    std::vector<bool> reference; // per parameter: written &name, passed by reference
    Block body;
    int line = 0;
    // Where the loader found it: its file (of Program::files), its `fn`
    // token there, the first token after its parameters and one past its
    // last, and where the columns of its body's tokens are kept, so that
    // the compiler can parse its body.
    size_t file = 0;
    size_t token = 0;
    size_t body_token = 0;
    size_t end = 0;
    size_t columns = TokenList::no_columns;
};

// A file of the program. Lines are numbered across the files: a file's
// lines start after the lines of the files read before it.
struct SourceFile {
    std::string name; // as diagnostics show it
    int first_line;
};

// The file a program line belongs to, of files in the order of their first lines.
inline const SourceFile &file_of(const std::vector<SourceFile> &files, int line) {
    size_t i = files.size() - 1;
    while (i > 0 && files[i].first_line > line) --i;
    return files[i];
}

// What compiling needs of the top level before it compiles any of it: each
// variable and constant declared outside a block and each name passed to a
// call there (a by-reference argument declares it), in source order.
struct TopLevelName {
    enum class Kind { Let, Const, Argument, Include };
    Kind kind = Kind::Include; // Include: where an include statement stands
    int line = 0;
    std::string name;      // the declared name, or the argument
    std::string callee;    // an argument's: the name called
    uint32_t position = 0; // an argument's: its place in the call
    ExprPtr literal;       // a constant's value when that is a literal (its copy)
};

struct Program {
    std::vector<FunctionDef> functions; // every fn of the file and its includes, hoisted
    Block body;                         // the top-level statements in order, includes spliced in
    std::vector<SourceFile> files;      // in the order of their first lines

    // A program read by the loader holds no tree of its top-level statements
    // (`body` is empty) nor of its functions' bodies, only the tokens of each
    // file (one for each of `files`) and, for each include statement in the
    // order they are met, whether its file was read there (not read before):
    // the compiler parses the statements again and each body for the first
    // time, one at a time, so that no tree of the whole program is ever held.
    std::vector<TokenList> tokens;
    std::vector<bool> includes_read;
    // With them, each file's top-level names, gathered as the loader parsed
    // it, so that the compiler needs no walk of the statements to find them.
    std::vector<std::vector<TopLevelName>> top_level_names;

    const SourceFile &file_of(int line) const { return script::file_of(files, line); }
};

} // namespace ulex::script

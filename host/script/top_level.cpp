// Walking a program read by the loader parses each file's tokens again and
// expands each include as the loader did, so the statements come in the same
// order, with the same lines, as a tree of the whole program would hold them.
// The functions' bodies, which the loader passed over, are parsed here first.
#include "top_level.hpp"

#include "parser.hpp"

#include <stdexcept>

namespace ulex::script {
namespace {

// The file each include statement brings in, met in order as the loader met
// them: the next file read, or none for one read before.
class IncludeOrder {
  public:
    static constexpr size_t none = 0; // file 0 is the program's own, never included
    size_t next(const Program &program) {
        return program.includes_read[next_include_++] ? ++last_file_ : none;
    }

  private:
    size_t next_include_ = 0;
    size_t last_file_ = 0;
};

class Replay : public ItemSink {
  public:
    Replay(const Program &program, const std::function<void(const Stmt &)> &visit)
        : program_(program), visit_(visit) {}

    void file(size_t index) {
        SyntaxError error;
        if (!parse_items(program_.tokens[index], *this, error))
            throw std::logic_error("a file the loader parsed no longer parses");
    }

    Definitions definitions() const override { return Definitions::None; } // the loader kept them
    void function(FunctionDef &&) override {}
    void statement(StmtPtr s) override {
        if (s->kind != StmtKind::Include) {
            visit_(*s);
            return;
        }
        if (size_t f = includes_.next(program_); f != IncludeOrder::none) file(f);
    }

  private:
    const Program &program_;
    const std::function<void(const Stmt &)> &visit_;
    IncludeOrder includes_;
};

void gathered_names(const Program &program, size_t file, IncludeOrder &includes,
                    const std::function<void(const TopLevelName &)> &visit) {
    for (const TopLevelName &n : program.top_level_names[file]) {
        if (n.kind != TopLevelName::Kind::Include)
            visit(n);
        else if (size_t f = includes.next(program); f != IncludeOrder::none)
            gathered_names(program, f, includes, visit);
    }
}

void argument_names(const Expr &e, std::vector<TopLevelName> &out) {
    if (e.kind == ExprKind::Function) return; // its variables are its own
    if (e.kind == ExprKind::Call && e.left->kind == ExprKind::Name) {
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            const Expr &a = *e.args[i];
            if (a.kind != ExprKind::Name) continue;
            TopLevelName &n = out.emplace_back();
            n.kind = TopLevelName::Kind::Argument;
            n.line = a.line;
            n.name = a.text;
            n.callee = e.left->text;
            n.position = i;
        }
    }
    each_operand(e, [&out](const Expr &operand) { argument_names(operand, out); });
}

} // namespace

void each_top_level_statement(const Program &program,
                              const std::function<void(const Stmt &)> &visit) {
    if (program.tokens.empty()) {
        for (const StmtPtr &s : program.body) visit(*s);
        return;
    }
    Replay(program, visit).file(0);
}

void names_of(const Stmt &s, std::vector<TopLevelName> &out) {
    if (s.kind == StmtKind::Let || s.kind == StmtKind::Const) {
        TopLevelName &n = out.emplace_back();
        n.kind = s.kind == StmtKind::Let ? TopLevelName::Kind::Let : TopLevelName::Kind::Const;
        n.line = s.line;
        n.name = s.name;
        if (s.kind == StmtKind::Const && is_literal(*s.value)) n.literal = literal_copy(*s.value);
    }
    if (s.target) argument_names(*s.target, out);
    if (s.value) argument_names(*s.value, out);
    for (const IfBranch &b : s.branches) argument_names(*b.condition, out);
}

void each_top_level_name(const Program &program,
                         const std::function<void(const TopLevelName &)> &visit) {
    if (program.tokens.empty()) {
        std::vector<TopLevelName> names;
        for (const StmtPtr &s : program.body) names_of(*s, names);
        for (const TopLevelName &n : names) visit(n);
        return;
    }
    IncludeOrder includes;
    gathered_names(program, 0, includes, visit);
}

const Block *function_body(const Program &program, size_t index, Block &parsed,
                           SyntaxError &error) {
    const FunctionDef &f = program.functions[index];
    if (program.tokens.empty()) return &f.body;
    if (!parse_body(program.tokens[f.file], f.body_token, f.columns, parsed, error)) return nullptr;
    return &parsed;
}

} // namespace ulex::script

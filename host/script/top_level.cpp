// Walking a program read by the loader parses each file's tokens again and
// expands each include as the loader did, so the statements come in the same
// order, with the same lines, as a tree of the whole program would hold them.
// The functions' bodies, which the loader passed over, are parsed here first.
#include "top_level.hpp"

#include "parser.hpp"

#include <stdexcept>

namespace ulex::script {
namespace {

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
        if (program_.includes_read[next_include_++]) file(++last_file_);
    }

  private:
    const Program &program_;
    const std::function<void(const Stmt &)> &visit_;
    size_t next_include_ = 0;
    size_t last_file_ = 0;
};

} // namespace

void each_top_level_statement(const Program &program,
                              const std::function<void(const Stmt &)> &visit) {
    if (program.tokens.empty()) {
        for (const StmtPtr &s : program.body) visit(*s);
        return;
    }
    Replay(program, visit).file(0);
}

const FunctionDef *function_with_body(const Program &program, size_t index, FunctionDef &parsed,
                                      SyntaxError &error) {
    const FunctionDef &f = program.functions[index];
    if (program.tokens.empty()) return &f;
    if (!parse_function(program.tokens[f.file], f.token, f.columns, parsed, error)) return nullptr;
    return &parsed;
}

} // namespace ulex::script

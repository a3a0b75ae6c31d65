// The disassembler. Each operation's name and word count come from the
// operation table; what the operand and the further words mean is spelled
// out here only for the operations whose words name something.
#include "disassembler.hpp"

#include "compiler.hpp"

#include "diagnostics.hpp"
#include "value.hpp"

namespace ulex::script {
namespace {

class Printer {
  public:
    Printer(const CompiledProgram &p, const std::vector<SourceFile> &files, std::FILE *out)
        : p_(p), files_(files), out_(out) {}

    void function(size_t index) {
        const FunctionCode &f = p_.functions[index];
        std::fprintf(out_, "%sfunction %zu %s: %u params, %u slots, stack %u, %zu words\n",
                     index == 0 ? "" : "\n", index, index == 0 ? "(top level)" : f.name.c_str(),
                     f.params, f.slots, f.max_stack, f.code.size());
        for (size_t pc = 0; pc < f.code.size();) pc += instruction(f, pc);
    }

  private:
    const CompiledProgram &p_;
    const std::vector<SourceFile> &files_;
    std::FILE *out_;
    std::string text_;

    // The line within its file; a line of an included file also names the file.
    std::string where(int line) const {
        const SourceFile &file = file_of(files_, line);
        std::string within = std::to_string(line - file.first_line + 1);
        return &file == &files_.front() ? within : file.name + ":" + within;
    }

    std::string name(uint32_t site) const { return quoted(p_.names[site].name); }

    // A string literal in the language's own escapes, so that it stays on its line.
    static std::string literal(const ulex_value &v) {
        if (v.type_info != ULEX_TAG_STRING) return value_dump(v);
        std::string text = "\"";
        for (unsigned char c : value_string(v)) {
            switch (c) {
            case '\n':
                text += "\\n";
                break;
            case '\t':
                text += "\\t";
                break;
            case '"':
            case '\\':
                text += '\\';
                text += static_cast<char>(c);
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    static const char digits[] = "0123456789ABCDEF";
                    text += "\\x";
                    text += digits[c >> 4];
                    text += digits[c & 15];
                } else {
                    text += static_cast<char>(c);
                }
            }
        }
        return text + "\"";
    }

    static std::string then_text(ThenKind kind, Then then) {
        if (kind == ThenKind::Call) return "(result dropped)";
        switch (then) {
        case Then::JumpIfFalse:
            return "(then JumpIfFalse)";
        case Then::JumpIfTrue:
            return "(then JumpIfTrue)";
        default:
            return "(then SetLocal)";
        }
    }

    void add(const std::string &s) {
        text_ += ' ';
        text_ += s;
    }
    void slot(uint32_t s) { add(s == no_slot ? "-" : "slot " + std::to_string(s)); }

    // The instruction at pc, on one line; its width in words.
    uint32_t instruction(const FunctionCode &f, size_t pc) {
        uint32_t word = f.code[pc];
        auto op = static_cast<Op>(word & 0xFFu);
        const OpInfo &row = info(op);
        bool told = row.then != ThenKind::No; // A's top bits say what becomes of the result
        uint32_t a = told ? then_operand(word) : word >> 8;
        const uint32_t *w = &f.code[pc + 1];
        text_.clear();
        switch (row.operand) {
        case OperandKind::None:
            break;
        case OperandKind::Int:
            add(std::to_string(told ? then_signed_operand(word) : static_cast<int32_t>(word) >> 8));
            break;
        case OperandKind::Slot:
            slot(a);
            break;
        case OperandKind::Literal:
            add(literal(p_.literals[a]));
            break;
        case OperandKind::Name:
            add(name(a));
            break;
        case OperandKind::Place: {
            const PlaceSite &place = p_.places[a];
            add(name(place.name_site) + (place.append ? "[]" : "") + " keys " +
                std::to_string(place.keys) + (place.compound ? " op=" : ""));
            break;
        }
        case OperandKind::Call: {
            const CallSite &call = p_.calls[a];
            add(name(call.name_site) + " args " + std::to_string(call.argc));
            break;
        }
        case OperandKind::Target:
            add("-> " + std::to_string(a));
            break;
        case OperandKind::Callable:
            add(p_.callables[a].label);
            break;
        }
        further_words(op, w);
        if (told && then_of(word) != Then::Push) add(then_text(row.then, then_of(word)));
        std::fprintf(out_, "%6zu %6s  %-*s%s\n", pc, where(f.lines[pc]).c_str(),
                     text_.empty() ? 0 : 18, row.name, text_.c_str());
        return width(op);
    }

    void further_words(Op op, const uint32_t *w) {
        switch (op) {
        case Op::GetLocal:
        case Op::GetGlobal:
        case Op::SetLocal:
        case Op::SetGlobal:
        case Op::IndexLocal:
        case Op::IndexGlobal:
            add(name(w[0]));
            return;
        case Op::IndexLocalByLocal:
        case Op::IndexGlobalByLocal:
            add(name(w[0]) + " by");
            slot(w[1]);
            add(name(w[2]));
            return;
        case Op::Clear:
            add("count " + std::to_string(w[0]));
            return;
        case Op::ForNext:
            add("exit -> " + std::to_string(w[0]) + " key");
            slot(w[1]);
            add("value");
            slot(w[2]);
            return;
        case Op::Place:
            add("by-reference " + std::to_string(w[0]));
            return;
        default:
            break;
        }
        if (op >= Op::AddSmall && op < Op::AddInt) {
            slot(w[0]);
            add(name(w[1]) + " and " + std::to_string(static_cast<int32_t>(w[2])));
        } else if (op >= Op::AddLocals && op < Op::AddSmall) {
            slot(w[0]);
            add(name(w[1]) + " and");
            slot(w[2]);
            add(name(w[3]));
        } else {
            for (uint32_t i = 0; i < info(op).words; ++i) add(std::to_string(w[i]));
        }
    }
};

} // namespace

void disassemble(const CompiledProgram &program, const std::vector<SourceFile> &files,
                 std::FILE *out) {
    Printer printer(program, files, out);
    for (size_t i = 0; i < program.functions.size(); ++i) printer.function(i);
}

int print_bytecode(const Program &program, const std::string &file, std::FILE *out) {
    std::vector<SourceFile> files = program.files;
    if (files.empty()) files.push_back(SourceFile{file, 1});
    CompiledProgram code;
    if (!compile_reported(program, files, code)) return 1;
    disassemble(code, files, out);
    return 0;
}

} // namespace ulex::script

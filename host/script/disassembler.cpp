// The disassembler: each instruction printed from its row of the operation
// table, its operand and further words by the kinds the row gives them.
#include "disassembler.hpp"

#include "compiler.hpp"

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
        // The step is the width that instruction() returns, so pc lands on the next operation word
        // and skips the words belonging to this one.
        for (size_t pc = 0; pc < f.code.size();) pc += instruction(f, pc);
    }

  private:
    const CompiledProgram &p_;
    const std::vector<SourceFile> &files_;
    std::FILE *out_;
    // Operand text of the instruction being printed; instruction() clears it before adding
    // anything.
    std::string text_;

    // The line within its file; a line of an included file also names the file.
    std::string where(int line) const {
        const SourceFile &file = file_of(files_, line);
        std::string within = std::to_string(line - file.first_line + 1);
        // The main file is recognised by address, so file_of() has to answer with an element of
        // files_ itself and not with a copy.
        return &file == &files_.front() ? within : file.name + ":" + within;
    }

    std::string name(uint32_t site) const { return quoted(p_.names[site].name); }

    // A string literal in the language's own escapes, so that it stays on its line.
    static std::string literal(const ulex_value &v) {
        if (v.type_info != ULEX_TAG_STRING) return value_dump(v);
        std::string text = "\"";
        // Read as unsigned char so that bytes from 0x80 up stay positive: they fail the control
        // test below and pass through unchanged, which keeps UTF-8 text readable.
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
                    // High half first, then the low half: byte 0x1B gives digits[1] and
                    // digits[11], written as \x1B.
                    text += digits[c >> 4];
                    text += digits[c & 15];
                } else {
                    text += static_cast<char>(c);
                }
            }
        }
        return text + "\"";
    }

    static const char *then_text(ThenKind kind, uint32_t word) {
        if (kind == ThenKind::Statement)
            return result_of(word) == CallResult::Dropped ? "(result dropped)" : nullptr;
        switch (then_of(word)) {
        case Then::Push:
            return nullptr;
        case Then::Store:
            return "(then SetLocal)";
        case Then::JumpIfFalse:
            return "(then JumpIfFalse)";
        case Then::JumpIfTrue:
            return "(then JumpIfTrue)";
        }
        return nullptr;
    }

    void add(const std::string &s) {
        text_ += ' ';
        text_ += s;
    }

    // An operand of the kind its row gives, as it reads.
    std::string operand_text(OperandKind kind, uint32_t value, int32_t signed_value) const {
        switch (kind) {
        case OperandKind::None:
            return {};
        case OperandKind::Int:
            return std::to_string(signed_value);
        case OperandKind::Count:
            return std::to_string(value);
        case OperandKind::Slot:
            return value == no_slot ? "-" : "slot " + std::to_string(value);
        case OperandKind::Literal:
            return literal(p_.literals[value]);
        case OperandKind::Name:
            return name(value);
        case OperandKind::Place: {
            const PlaceSite &place = p_.places[value];
            return name(place.name_site) + (place.append ? "[]" : "") + " keys " +
                   std::to_string(place.keys) + (place.compound ? " op=" : "");
        }
        case OperandKind::CallSite: {
            const CallSite &call = p_.calls[value];
            return name(call.name_site) + " args " + std::to_string(call.argc);
        }
        case OperandKind::Target:
            return "-> " + std::to_string(value);
        case OperandKind::Callable:
            return p_.callables[value].label;
        }
        return {};
    }

    // The instruction at pc, on one line, as its row describes it; its width in words.
    uint32_t instruction(const FunctionCode &f, size_t pc) {
        uint32_t word = f.code[pc];
        Op op = op_of(word);
        const OpInfo &row = info(op);
        bool told = row.then != ThenKind::No; // A's top bits say what becomes of the result
        text_.clear();
        if (row.operand != OperandKind::None)
            add(operand_text(row.operand, told ? then_operand(word) : operand(word),
                             told ? then_signed_operand(word) : signed_operand(word)));
        for (uint32_t i = 0; i < row.words; ++i) {
            const WordInfo &further = row.further[i];
            if (further.label) add(further.label);
            uint32_t w = f.code[pc + 1 + i];
            add(operand_text(further.kind, w, signed_word(w)));
        }
        if (told)
            if (const char *then = then_text(row.then, word)) add(then);
        std::fprintf(out_, "%6zu %6s  %-*s%s\n", pc, where(f.lines[pc]).c_str(),
                     text_.empty() ? 0 : 18, row.name, text_.c_str());
        return width(op);
    }
};

} // namespace

void disassemble(const CompiledProgram &program, const std::vector<SourceFile> &files,
                 std::FILE *out) {
    Printer printer(program, files, out);
    for (size_t i = 0; i < program.functions.size(); ++i) printer.function(i);
}

int print_bytecode(const Program &program, const std::string &file, std::FILE *out) {
    std::vector<SourceFile> files = files_of(program, file);
    CompiledProgram code;
    if (!compile_or_report(program, files, code)) return 1;
    disassemble(code, files, out);
    return 0;
}

} // namespace ulex::script

// The compiler. Scopes exist only here: a block's variables get the frame
// slots after its enclosing blocks', and the block's end clears them. A name
// is resolved to the slots it may mean at that point of the source; a slot made
// by a by-reference argument may still be empty when read, so each read names
// every slot it may mean, and the machine falls back to constants and
// functions when none holds a value.
#include "compiler.hpp"

#include "builtins.hpp"
#include "owned_value.hpp"

#include "loader.hpp"

#include <string_view>
#include <unordered_map>

namespace ulex::script {
namespace {

constexpr int64_t small_min = -(int64_t{1} << 23);
constexpr int64_t small_max = (int64_t{1} << 23) - 1;
constexpr uint32_t max_operand = (uint32_t{1} << 24) - 1;

class Compiler {
  public:
    Compiler(const Program &program, CompiledProgram &out) : program_(program), out_(out) {}

    void run() {
        define_functions();
        out_.functions.resize(program_.functions.size() + 1);
        for (size_t i = 0; i < program_.functions.size(); ++i) {
            out_.functions[i + 1].name = program_.functions[i].name;
            out_.functions[i + 1].params =
                static_cast<uint32_t>(program_.functions[i].params.size());
        }
        FunctionCode &top = out_.functions[0];
        begin_function(top);
        declare_local("ARGV", true); // slot 0, filled by the machine
        statements(program_.body);
        emit(Op::ReturnNull, 0, 0, 0);
        end_function();
        for (size_t i = 0; i < program_.functions.size(); ++i) {
            const FunctionDef &def = program_.functions[i];
            begin_function(out_.functions[i + 1]);
            for (const std::string &p : def.params) declare_local(p, true);
            statements(def.body);
            emit(Op::ReturnNull, 0, 0, 0);
            end_function();
        }
    }

  private:
    struct Local {
        std::string_view name;
        uint32_t slot;
        bool definite; // holds a value wherever it is visible (not made by a by-reference argument)
    };
    struct Scope {
        size_t locals;
        uint32_t first_slot;
    };
    struct Loop {
        uint32_t first_slot; // the body's first slot: break and continue clear from there
        uint32_t top;        // where continue goes
        std::vector<size_t> breaks;
    };

    const Program &program_;
    CompiledProgram &out_;
    std::unordered_map<std::string_view, uint32_t> functions_; // name -> index in out_.functions
    FunctionCode *fn_ = nullptr;
    std::vector<Local> locals_;
    std::vector<Scope> scopes_;
    std::vector<Loop> loops_;
    uint32_t next_slot_ = 0;
    uint32_t stack_ = 0;

    [[noreturn]] static void fail(int line, std::string message) {
        throw ScriptError{line, std::move(message)};
    }

    void define_functions() {
        for (size_t i = 0; i < program_.functions.size(); ++i) {
            const FunctionDef &f = program_.functions[i];
            if (find_builtin(f.name))
                fail(f.line, "cannot define function " + quoted(f.name) + ": it is a built-in");
            if (find_function(f.name))
                fail(f.line, "cannot define function " + quoted(f.name) + ": a module defines it");
            auto [it, fresh] = functions_.emplace(f.name, static_cast<uint32_t>(i + 1));
            if (!fresh)
                fail(f.line, "function " + quoted(f.name) + " is already defined on line " +
                                 std::to_string(program_.functions[it->second - 1].line));
        }
    }

    // ---- emitting ------------------------------------------------------------

    void begin_function(FunctionCode &fn) {
        fn_ = &fn;
        locals_.clear();
        scopes_.assign(1, Scope{0, 0});
        next_slot_ = 0;
        stack_ = 0;
    }
    void end_function() { fn_ = nullptr; }

    // `effect` is the change in operand stack depth.
    size_t emit(Op op, uint32_t a, int line, int effect) {
        if (a > max_operand) fail(line, "script too large to compile");
        size_t at = fn_->code.size();
        fn_->code.push_back(static_cast<uint32_t>(op) | (a << 8));
        fn_->lines.push_back(line);
        stack_ = static_cast<uint32_t>(static_cast<int64_t>(stack_) + effect);
        if (stack_ > fn_->max_stack) fn_->max_stack = stack_;
        return at;
    }
    void word(uint32_t w, int line) {
        fn_->code.push_back(w);
        fn_->lines.push_back(line);
    }
    uint32_t here() const { return static_cast<uint32_t>(fn_->code.size()); }
    void patch(size_t at, uint32_t target) {
        if (target > max_operand) fail(fn_->lines[at], "script too large to compile");
        fn_->code[at] = (fn_->code[at] & 0xFFu) | (target << 8);
    }

    uint32_t literal(ulex_value v) {
        out_.literals.push_back(v);
        return static_cast<uint32_t>(out_.literals.size() - 1);
    }

    // ---- scopes and names ----------------------------------------------------

    void begin_scope() { scopes_.push_back(Scope{locals_.size(), next_slot_}); }

    // Compile-time only: the caller emits the Clear where the block's code ends.
    void drop_scope() {
        locals_.resize(scopes_.back().locals);
        next_slot_ = scopes_.back().first_slot;
        scopes_.pop_back();
    }

    void clear_from(uint32_t first, int line) {
        if (next_slot_ == first) return;
        emit(Op::Clear, first, line, 0);
        word(next_slot_ - first, line);
    }

    uint32_t new_slot() {
        uint32_t slot = next_slot_++;
        if (next_slot_ > fn_->slots) fn_->slots = next_slot_;
        return slot;
    }

    // A variable of the innermost scope: the one it has of that name, or a new one.
    uint32_t declare_local(std::string_view name, bool definite) {
        for (size_t i = scopes_.back().locals; i < locals_.size(); ++i) {
            if (locals_[i].name == name) {
                locals_[i].definite = locals_[i].definite || definite;
                return locals_[i].slot;
            }
        }
        uint32_t slot = new_slot();
        locals_.push_back(Local{name, slot, definite});
        return slot;
    }

    // The slots a name may mean here, innermost first, up to one that surely holds a value.
    std::vector<uint32_t> slots_of(std::string_view name) const {
        std::vector<uint32_t> slots;
        for (auto it = locals_.rbegin(); it != locals_.rend(); ++it) {
            if (it->name != name) continue;
            slots.push_back(it->slot);
            if (it->definite) break;
        }
        return slots;
    }
    bool surely_declared(std::string_view name) const {
        for (auto it = locals_.rbegin(); it != locals_.rend(); ++it)
            if (it->name == name && it->definite) return true;
        return false;
    }

    uint32_t name_site(std::string_view name, std::vector<uint32_t> slots) {
        out_.names.push_back(NameSite{std::string(name), std::move(slots)});
        return static_cast<uint32_t>(out_.names.size() - 1);
    }

    // ---- statements ----------------------------------------------------------

    void statements(const Block &block) {
        for (const StmtPtr &s : block) statement(*s);
    }

    void block(const Block &body, int line) {
        begin_scope();
        statements(body);
        clear_from(scopes_.back().first_slot, line);
        drop_scope();
    }

    void statement(const Stmt &s) {
        switch (s.kind) {
        case StmtKind::Let:
            if (s.value)
                expr(*s.value);
            else
                emit(Op::Null, 0, s.line, 1);
            emit(Op::Declare, declare_local(s.name, true), s.line, -1);
            break;
        case StmtKind::Assign:
            assign(s);
            break;
        case StmtKind::Expression:
            expr(*s.value);
            emit(Op::Pop, 0, s.line, -1);
            break;
        case StmtKind::If:
            if_statement(s);
            break;
        case StmtKind::While:
            while_statement(s);
            break;
        case StmtKind::For:
            for_statement(s);
            break;
        case StmtKind::Return:
            if (s.value) {
                expr(*s.value);
                emit(Op::Return, 0, s.line, -1);
            } else {
                emit(Op::ReturnNull, 0, s.line, 0);
            }
            break;
        case StmtKind::Break:
            clear_from(loops_.back().first_slot, s.line);
            loops_.back().breaks.push_back(emit(Op::Jump, 0, s.line, 0));
            break;
        case StmtKind::Continue:
            clear_from(loops_.back().first_slot, s.line);
            emit(Op::Loop, loops_.back().top, s.line, 0);
            break;
        }
    }

    void if_statement(const Stmt &s) {
        std::vector<size_t> ends;
        for (const IfBranch &b : s.branches) {
            expr(*b.condition);
            size_t skip = emit(Op::JumpIfFalse, 0, s.line, -1);
            block(b.body, s.line);
            ends.push_back(emit(Op::Jump, 0, s.line, 0));
            patch(skip, here());
        }
        if (s.has_else) block(s.else_body, s.line);
        for (size_t at : ends) patch(at, here());
    }

    void while_statement(const Stmt &s) {
        uint32_t top = here();
        expr(*s.value);
        size_t exit = emit(Op::JumpIfFalse, 0, s.line, -1);
        begin_scope();
        loops_.push_back(Loop{next_slot_, top, {}});
        statements(s.body);
        clear_from(scopes_.back().first_slot, s.line);
        emit(Op::Loop, top, s.line, 0);
        drop_scope();
        patch(exit, here());
        for (size_t at : loops_.back().breaks) patch(at, here());
        loops_.pop_back();
    }

    // Two hidden slots hold the array walked (as it was when the loop began)
    // and the position in it; each iteration's scope holds the key and value.
    void for_statement(const Stmt &s) {
        expr(*s.value); // in the enclosing scope, where a by-reference argument declares
        begin_scope();
        uint32_t hidden = new_slot();
        new_slot();
        emit(Op::ForStart, hidden, s.line, -1);
        uint32_t top = here();
        begin_scope();
        uint32_t key = s.key_name.empty() ? no_slot : declare_local(s.key_name, true);
        uint32_t value = declare_local(s.name, true);
        size_t next = emit(Op::ForNext, hidden, s.line, 0);
        word(0, s.line);
        word(key, s.line);
        word(value, s.line);
        loops_.push_back(Loop{scopes_.back().first_slot, top, {}});
        statements(s.body);
        clear_from(scopes_.back().first_slot, s.line);
        emit(Op::Loop, top, s.line, 0);
        drop_scope();
        fn_->code[next + 1] = here();
        for (size_t at : loops_.back().breaks) patch(at, here());
        loops_.pop_back();
        clear_from(scopes_.back().first_slot, s.line);
        drop_scope();
    }

    // The target's keys, outermost first, and the variable they start from; null
    // when the expression is not a variable or an element.
    static const Expr *place_of(const Expr &target, std::vector<const Expr *> &keys, bool &append) {
        const Expr *e = &target;
        append = false;
        if (e->kind == ExprKind::Index && !e->right) {
            append = true;
            e = e->left.get();
        }
        while (e->kind == ExprKind::Index) {
            if (!e->right) return nullptr;
            keys.insert(keys.begin(), e->right.get());
            e = e->left.get();
        }
        return e->kind == ExprKind::Name ? e : nullptr;
    }

    void assign(const Stmt &s) {
        expr(*s.value);
        std::vector<const Expr *> keys;
        bool append = false;
        const Expr *base = place_of(*s.target, keys, append); // the parser allows only places
        std::vector<uint32_t> slots = slots_of(base->text);
        if (keys.empty() && !append) {
            if (slots.empty()) {
                emit(Op::SetName, name_site(base->text, {}), s.line, -1);
            } else {
                uint32_t slot = slots.front();
                emit(Op::SetLocal, slot, s.line, -1);
                word(name_site(base->text, std::move(slots)), s.line);
            }
            return;
        }
        for (const Expr *k : keys) expr(*k);
        out_.places.push_back(PlaceSite{name_site(base->text, std::move(slots)),
                                        static_cast<uint32_t>(keys.size()), append});
        emit(Op::SetIndex, static_cast<uint32_t>(out_.places.size() - 1), s.line,
             -1 - static_cast<int>(keys.size()));
    }

    // ---- expressions ---------------------------------------------------------

    void expr(const Expr &e) {
        switch (e.kind) {
        case ExprKind::Null:
            emit(Op::Null, 0, e.line, 1);
            break;
        case ExprKind::Bool:
            emit(e.boolean ? Op::True : Op::False, 0, e.line, 1);
            break;
        case ExprKind::Integer:
            integer(e.integer, e.line);
            break;
        case ExprKind::Double: {
            ulex_value v{};
            value_set_double(v, e.number);
            emit(Op::Literal, literal(v), e.line, 1);
            break;
        }
        case ExprKind::String:
            emit(Op::Literal, literal(Value::string(e.text).release()), e.line, 1);
            break;
        case ExprKind::Name:
            name(e);
            break;
        case ExprKind::Array:
            array(e);
            break;
        case ExprKind::Unary:
            expr(*e.left);
            emit(e.unary_op == UnaryOp::Negate ? Op::Negate : Op::BitNot, 0, e.line, 0);
            break;
        case ExprKind::Not:
            expr(*e.left);
            emit(Op::Not, 0, e.line, 0);
            break;
        case ExprKind::And: {
            expr(*e.left);
            size_t to_false = emit(Op::JumpIfFalse, 0, e.line, -1);
            expr(*e.right);
            emit(Op::Truth, 0, e.line, 0);
            size_t to_end = emit(Op::Jump, 0, e.line, -1);
            patch(to_false, here());
            emit(Op::False, 0, e.line, 1);
            patch(to_end, here());
            break;
        }
        case ExprKind::Or: {
            expr(*e.left);
            size_t to_right = emit(Op::JumpIfFalse, 0, e.line, -1);
            emit(Op::True, 0, e.line, 1);
            size_t to_end = emit(Op::Jump, 0, e.line, -1);
            patch(to_right, here());
            expr(*e.right);
            emit(Op::Truth, 0, e.line, 0);
            patch(to_end, here());
            break;
        }
        case ExprKind::Binary:
            binary(e);
            break;
        case ExprKind::Call:
            call(e);
            break;
        case ExprKind::Index:
            expr(*e.left);
            expr(*e.right);
            emit(Op::Index, 0, e.line, -1);
            break;
        }
    }

    void integer(int64_t n, int line) {
        if (n >= small_min && n <= small_max) {
            emit(Op::Int, static_cast<uint32_t>(n) & max_operand, line, 1);
            return;
        }
        ulex_value v{};
        ulex_set_long(&v, n);
        emit(Op::Literal, literal(v), line, 1);
    }

    void name(const Expr &e) {
        uint32_t slot = 0, site = 0;
        if (!local_operand(e, slot, site)) {
            emit(Op::GetName, name_site(e.text, {}), e.line, 1);
            return;
        }
        emit(Op::GetLocal, slot, e.line, 1);
        word(site, e.line);
    }

    void array(const Expr &e) {
        emit(Op::NewArray, 0, e.line, 1);
        for (const ArrayItem &item : e.items) {
            if (!item.key) {
                expr(*item.value);
                emit(Op::AppendItem, 0, e.line, -1);
                continue;
            }
            expr(*item.key);
            expr(*item.value);
            emit(Op::SetItem, 0, item.key->line, -2);
        }
    }

    // A name that resolves to a variable slot: its slot and name site.
    bool local_operand(const Expr &e, uint32_t &slot, uint32_t &site) {
        if (e.kind != ExprKind::Name) return false;
        std::vector<uint32_t> slots = slots_of(e.text);
        if (slots.empty()) return false;
        slot = slots.front();
        site = name_site(e.text, std::move(slots));
        return true;
    }
    static bool small(const Expr &e) {
        return e.kind == ExprKind::Integer && e.integer >= small_min && e.integer <= small_max;
    }

    void binary(const Expr &e) {
        const Expr &r = *e.right;
        auto op = static_cast<uint32_t>(e.binary_op);
        uint32_t slot = 0, site = 0;
        if (e.left->kind == ExprKind::Name && (small(r) || r.kind == ExprKind::Name) &&
            local_operand(*e.left, slot, site)) {
            uint32_t right_slot = 0, right_site = 0;
            if (small(r)) {
                emit(static_cast<Op>(static_cast<uint32_t>(Op::AddSmall) + op), 0, e.line, 1);
                word(slot, e.left->line);
                word(site, e.left->line);
                word(static_cast<uint32_t>(r.integer), e.line);
                return;
            }
            if (local_operand(r, right_slot, right_site)) {
                emit(static_cast<Op>(static_cast<uint32_t>(Op::AddLocals) + op), 0, e.line, 1);
                word(slot, e.left->line);
                word(site, e.left->line);
                word(right_slot, r.line);
                word(right_site, r.line);
                return;
            }
            emit(Op::GetLocal, slot, e.left->line, 1);
            word(site, e.left->line);
        } else {
            expr(*e.left);
        }
        expr(r);
        emit(static_cast<Op>(static_cast<uint32_t>(Op::Add) + static_cast<uint32_t>(e.binary_op)),
             0, e.line, -1);
    }

    void call(const Expr &e) {
        if (e.left->kind != ExprKind::Name) {
            expr(*e.left);
            emit(Op::CallValue, 0, e.line, 0);
            return;
        }
        std::string_view name = e.left->text;
        CallSite site;
        site.name_site = name_site(name, slots_of(name));
        site.argc = static_cast<uint32_t>(e.args.size());
        site.line = e.line;
        Op op = Op::CallModule;
        if (auto it = functions_.find(name); it != functions_.end()) {
            site.target = CallSite::Target::ScriptFn;
            site.function = it->second;
            op = Op::CallScript;
        } else if (const BuiltinRow *b = find_builtin(name)) {
            site.target = CallSite::Target::BuiltinFn;
            site.builtin = b;
            op = Op::CallBuiltin;
        } else if (const Function *fn = find_function(name)) {
            site.target = CallSite::Target::ModuleFn;
            site.module = fn;
        }
        site.quiet = out_.names[site.name_site].slots.empty() &&
                     site.target != CallSite::Target::Unknown &&
                     (site.target != CallSite::Target::ScriptFn ||
                      out_.functions[site.function].params == site.argc);
        out_.calls.push_back(std::move(site));
        auto index = static_cast<uint32_t>(out_.calls.size() - 1);
        emit(Op::Callee, index, e.line, 0);
        const Function *module = out_.calls[index].module;
        const BuiltinRow *builtin = out_.calls[index].builtin;
        auto by_reference = [module, builtin](uint32_t i) {
            return module ? module->arg_by_reference(i) : builtin->arg_by_reference(i);
        };
        auto argc = static_cast<int>(e.args.size());
        if (!module && !(builtin && builtin->by_reference)) {
            for (const ExprPtr &a : e.args) expr(*a);
            emit(op, index, e.line, 1 - argc);
            return;
        }
        // By value first, in order, with a placeholder at each by-reference
        // position; then each by-reference argument's keys and its place.
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            if (by_reference(i))
                emit(Op::Null, 0, e.line, 1);
            else
                expr(*e.args[i]);
        }
        uint32_t keys_total = 0;
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            if (!by_reference(i)) continue;
            RefArg ref;
            ref.position = i;
            std::vector<const Expr *> keys;
            bool append = false;
            const Expr *base = place_of(*e.args[i], keys, append);
            ref.is_place = base && !append;
            if (ref.is_place) {
                for (const Expr *k : keys) expr(*k);
                ref.keys = static_cast<uint32_t>(keys.size());
                keys_total += ref.keys;
                std::string_view var = base->text;
                if (keys.empty() && !surely_declared(var)) ref.declare = declare_local(var, false);
                ref.name_site = name_site(var, slots_of(var));
            }
            auto ordinal = static_cast<uint32_t>(out_.calls[index].refs.size());
            out_.calls[index].refs.push_back(ref);
            emit(Op::Place, index, e.line, 0);
            word(ordinal, e.line);
        }
        out_.calls[index].ref_keys = keys_total;
        emit(op, index, e.line, 1 - argc - static_cast<int>(keys_total));
    }
};

} // namespace

CompiledProgram::~CompiledProgram() {
    for (ulex_value &v : literals) value_release(v);
}

void compile(const Program &program, CompiledProgram &out) { Compiler(program, out).run(); }

} // namespace ulex::script

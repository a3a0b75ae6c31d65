// The compiler. Scopes exist only here: a block's variables get the frame
// slots after its enclosing blocks', and the block's end clears them. A name
// is resolved to the slots it may mean at that point of the source; a slot made
// by a by-reference argument may still be empty when read, so each read names
// every slot it may mean, and the machine falls back to constants and
// functions when none holds a value. The top level's variables and constants
// (those outside any block, of every file) take the top-level frame's first
// slots, found before anything is compiled, so that every function reaches
// them wherever they are declared.
#include "compiler.hpp"

#include "builtins.hpp"
#include "flat_index.hpp"
#include "script_value.hpp"

#include "top_level.hpp"

#include "constants.hpp"
#include "diagnostics.hpp"
#include "function_value.hpp"
#include "loader.hpp"
#include "misfits.hpp"

#include <algorithm>
#include <cassert>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <unordered_map>

namespace ulex::script {
namespace {

class Compiler {
  public:
    Compiler(const Program &program, CompiledProgram &out) : program_(program), out_(out) {}

    void compile() {
        try {
            run();
        } catch (const CompileErrors &) {
            check_bodies();
            throw;
        } catch (const ScriptError &e) {
            check_bodies();
            if (errors_.empty()) throw;
            throw_errors(&e);
        }
    }

  private:
    void run() {
        reserve_calls();
        define_functions();
        out_.functions.resize(program_.functions.size() + 1);
        for (size_t i = 0; i < program_.functions.size(); ++i) {
            out_.functions[i + 1].name = program_.functions[i].name;
            out_.functions[i + 1].params =
                static_cast<uint32_t>(program_.functions[i].params.size());
            out_.functions[i + 1].reference = program_.functions[i].reference;
            out_.functions[i + 1].param_names = program_.functions[i].params;
        }
        collect_globals();
        FunctionCode &top = out_.functions[0];
        top_ = true;
        begin_function(top);
        each_top_level_statement(program_, [this](const Stmt &s) { statement(s); });
        emit(Op::ReturnNull, 0, 0, 0);
        end_function();
        top_ = false;
        for (size_t i = 0; i < program_.functions.size(); ++i) {
            Block parsed;
            SyntaxError syntax;
            const Block *body = function_body(program_, i, parsed, syntax);
            if (!body) throw syntax;
            parsed_ = i + 1;
            const FunctionDef &def = program_.functions[i];
            begin_function(out_.functions[i + 1]);
            for (const std::string &p : def.params) declare_local(p, true);
            references_ = def.reference;
            statements(*body);
            emit(Op::ReturnNull, 0, 0, 0);
            end_function();
        }
        if (!errors_.empty()) throw_errors();
    }

    // Every call is written with a '(': room for that many call sites, so
    // that their vector, one of the largest, is never copied as it grows (a
    // copy holds both while it lasts; room not used is never touched).
    void reserve_calls() {
        size_t parens = 0;
        for (const TokenList &t : program_.tokens) parens += t.parens();
        out_.calls.reserve(parens);
    }

    // A syntax error outranks every other error, as it would had the loader
    // parsed the bodies: when compiling stops before the last function, the
    // bodies not yet parsed are parsed for one.
    void check_bodies() const {
        for (size_t i = parsed_; i < program_.functions.size(); ++i) {
            Block parsed;
            SyntaxError syntax;
            if (!function_body(program_, i, parsed, syntax)) throw syntax;
        }
    }

    // Ends the compilation with every error found so far and `last`, in
    // source order.
    [[noreturn]] void throw_errors(const ScriptError *last = nullptr) {
        if (last) errors_.push_back(*last);
        std::stable_sort(
            errors_.begin(), errors_.end(),
            [](const ScriptError &a, const ScriptError &b) { return a.line < b.line; });
        CompileErrors all{errors_.front(), std::move(errors_)};
        throw all;
    }

    struct Local {
        std::string_view name;
        uint32_t slot;
        bool definite; // holds a value wherever it is visible (not made by a by-reference argument)
        size_t hidden; // the local of the same name this one hides (index in locals_), or none
    };
    static constexpr size_t none = ~size_t{0};
    struct Scope {
        size_t locals;
        uint32_t first_slot;
    };
    struct Loop {
        uint32_t first_slot; // the body's first slot: break and continue clear from there
        uint32_t tries; // try blocks open where the loop starts: break and continue leave the rest
        uint32_t top;   // where continue goes; no_slot: to `continues`, patched later
        std::vector<size_t> breaks;
        std::vector<size_t> continues;
    };
    struct Global {
        uint32_t slot;
        bool constant;
        int line; // where it is first declared; 0 for ARGV
        // A constant whose value is a literal: read as that literal, with no
        // slot to look at, and so known before its definition has run.
        const Expr *literal = nullptr;
    };
    // The slots a name may mean: nearly always none or one, held in place,
    // since a name is resolved at every mention; more go to the heap.
    class Slots {
      public:
        bool empty() const { return size_ == 0; }
        size_t size() const { return size_; }
        uint32_t front() const { return *begin(); }
        const uint32_t *begin() const { return size_ <= in_place ? held_ : more_.data(); }
        const uint32_t *end() const { return begin() + size_; }
        void push_back(uint32_t slot) {
            if (size_ < in_place) {
                held_[size_] = slot;
            } else {
                if (size_ == in_place) more_.assign(held_, held_ + in_place);
                more_.push_back(slot);
            }
            ++size_;
        }
        bool operator==(const std::vector<uint32_t> &v) const {
            return std::equal(begin(), end(), v.begin(), v.end());
        }

      private:
        static constexpr size_t in_place = 2;
        uint32_t held_[in_place] = {};
        std::vector<uint32_t> more_;
        size_t size_ = 0;
    };
    // What a name means at a point of the source: local slots (as slots_of
    // gives them), then the top-level variable or constant unless a local
    // surely hides it.
    struct Resolved {
        Slots slots;
        const Global *global = nullptr;
    };

    const Program &program_;
    CompiledProgram &out_;
    FlatIndex functions_; // by name: index in out_.functions
    FunctionCode *fn_ = nullptr;
    std::vector<Local> locals_;
    // Each visible name's innermost local: with the `hidden` chain, a name is
    // resolved without looking at the locals of other names.
    std::unordered_map<std::string_view, size_t> innermost_;
    std::vector<Scope> scopes_;
    std::vector<Loop> loops_;
    uint32_t next_slot_ = 0;
    uint32_t stack_ = 0;
    size_t last_ = none; // the offset of the function's last instruction
    std::unordered_map<std::string_view, Global> globals_;
    std::deque<std::string> global_names_;
    std::vector<ExprPtr> kept_literals_; // the values of literal constants
    FlatIndex sites_; // by a name site's name, slots and top-level slot: its index
    // Errors that leave the code still well-formed (a call of an unknown
    // function, a wrong argument count): compiling goes on, so that one run
    // reports them all.
    std::vector<ScriptError> errors_;
    size_t parsed_ = 0;  // functions whose bodies have parsed, of program_.functions
    bool top_ = false;   // compiling the top level, whose frame holds the globals
    uint32_t tries_ = 0; // try blocks open at this point of the function
    std::unordered_map<std::string_view, uint32_t> function_values_; // name -> its literal
    std::vector<bool> references_; // the function's & parameters, by slot
    std::vector<uint32_t> spare_code_;
    std::vector<int> spare_lines_;

    [[noreturn]] static void fail(int line, std::string message) {
        throw ScriptError{line, std::move(message)};
    }

    // "on line 3", or "in widgets.ulx on line 3" for a line of another file
    // than `from`'s.
    std::string where(int line, int from) const {
        if (program_.files.size() <= 1) return "on line " + std::to_string(line);
        const SourceFile &file = program_.file_of(line);
        std::string in = &file == &program_.file_of(from) ? "" : "in " + file.name + " ";
        return in + "on line " + std::to_string(line - file.first_line + 1);
    }

    void define_functions() {
        functions_.reserve(program_.functions.size());
        for (size_t i = 0; i < program_.functions.size(); ++i) {
            const FunctionDef &f = program_.functions[i];
            if (find_builtin(f.name))
                fail(f.line, "cannot define function " + quoted(f.name) + ": it is a built-in");
            if (find_function(f.name))
                fail(f.line, "cannot define function " + quoted(f.name) + ": a module defines it");
            uint32_t hash = name_hash(f.name);
            if (uint32_t known = function_index(f.name, hash))
                fail(f.line, "function " + quoted(f.name) + " is already defined " +
                                 where(program_.functions[known - 1].line, f.line));
            functions_.add(hash, static_cast<uint32_t>(i + 1));
        }
    }

    // ---- top-level variables and constants -------------------------------------

    // ARGV first (slot 0, filled by the machine), then every let and const
    // outside a block and every variable a by-reference argument makes there.
    void collect_globals() {
        globals_.emplace("ARGV", Global{0, false, 0});
        each_top_level_name(program_, [this](const TopLevelName &n) {
            if (n.kind != TopLevelName::Kind::Argument) {
                declare_global(n);
                return;
            }
            // A name already global needs no look-up of the callee.
            if (!globals_.count(n.name) && by_reference(n.callee, n.position))
                add_global(n.name, Global{static_cast<uint32_t>(globals_.size()), false, n.line});
        });
        out_.globals = static_cast<uint32_t>(globals_.size());
    }

    void declare_global(const TopLevelName &n) {
        bool constant = n.kind == TopLevelName::Kind::Const;
        auto [it, fresh] =
            add_global(n.name, Global{static_cast<uint32_t>(globals_.size()), constant, n.line});
        if (fresh) {
            if (n.literal) it->second.literal = kept_literal(*n.literal);
            return;
        }
        const Global &g = it->second;
        std::string at = g.line > 0 ? where(g.line, n.line) : "by the program";
        if (constant && g.constant)
            fail(n.line, "constant " + quoted(n.name) + " is already defined " + at);
        if (constant)
            fail(n.line, "cannot define constant " + quoted(n.name) +
                             ": a variable of that name is declared " + at);
        if (g.constant)
            fail(n.line,
                 "cannot declare variable " + quoted(n.name) + ": it is a constant defined " + at);
    }

    // A global outlives the statement that declares it, whose tree may be
    // released: its name is copied. False with the global already there.
    std::pair<std::unordered_map<std::string_view, Global>::iterator, bool>
    add_global(std::string_view name, Global g) {
        if (auto it = globals_.find(name); it != globals_.end()) return {it, false};
        return globals_.emplace(global_names_.emplace_back(name), g);
    }
    // A literal constant's value, kept past its statement's tree.
    const Expr *kept_literal(const Expr &e) {
        return kept_literals_.emplace_back(literal_copy(e)).get();
    }

    // Whether argument i of a call of `name` is passed by reference: the
    // callee is looked up as a call site binds it.
    bool by_reference(std::string_view name, uint32_t i) const {
        CallSite site{};
        bind(name, site);
        return by_reference(site, i);
    }

    // ---- emitting ------------------------------------------------------------

    void begin_function(FunctionCode &fn) {
        fn_ = &fn;
        locals_.clear();
        innermost_.clear();
        references_.clear();
        next_slot_ = top_ ? out_.globals : 0;
        fn.slots = next_slot_;
        // A function's code is made in the spare vectors, whose room stays
        // from one function to the next, and copied out at its size.
        if (!top_) {
            spare_code_.clear();
            spare_lines_.clear();
            fn.code.swap(spare_code_);
            fn.lines.swap(spare_lines_);
        }
        scopes_.assign(1, Scope{0, next_slot_});
        stack_ = 0;
        last_ = none;
    }
    void end_function() {
        if (!top_) {
            spare_code_ = std::exchange(fn_->code, {fn_->code.begin(), fn_->code.end()});
            spare_lines_ = std::exchange(fn_->lines, {fn_->lines.begin(), fn_->lines.end()});
        }
        fn_ = nullptr;
    }

    // A further word of an instruction, with the line it reports (an operand's own).
    struct Word {
        uint32_t value;
        int line;
    };

    // `effect` is the change in operand stack depth; `words` are the further
    // words, as many as the operation's row in opcodes.def says.
    size_t emit(Op op, uint32_t a, int line, int effect, std::initializer_list<Word> words = {}) {
        const OpInfo &row = info(op);
        assert(words.size() == row.words);
        assert(row.effect == varies || row.effect == effect);
        if (a > (row.then == ThenKind::No ? operand_max : then_operand_max))
            fail(line, "script too large to compile");
        if (op == Op::JumpIfFalse || op == Op::JumpIfTrue || op == Op::SetLocal)
            fuse_with_last(op == Op::SetLocal      ? Then::Store
                           : op == Op::JumpIfFalse ? Then::JumpIfFalse
                                                   : Then::JumpIfTrue);
        size_t at = fn_->code.size();
        last_ = at;
        fn_->code.push_back(encode(op, a));
        fn_->lines.push_back(line);
        for (const Word &w : words) {
            fn_->code.push_back(w.value);
            fn_->lines.push_back(w.line);
        }
        stack_ = static_cast<uint32_t>(static_cast<int64_t>(stack_) + effect);
        if (stack_ > fn_->max_stack) fn_->max_stack = stack_;
        return at;
    }
    // The instruction emitted last, when it makes a value, is told that the
    // one about to follow takes that value at once.
    void fuse_with_last(Then then) {
        if (last_ == none) return;
        uint32_t &word = fn_->code[last_];
        if (info(op_of(word)).then == ThenKind::Value) word = with_then(word, then);
    }

    // A module call made as a statement drops its result itself: true when
    // the last instruction is one, now told so.
    bool drop_with_last() {
        if (last_ == none) return false;
        uint32_t &word = fn_->code[last_];
        if (op_of(word) != Op::CallModule) return false;
        word = with_result(word, CallResult::Dropped);
        --stack_;
        return true;
    }

    uint32_t here() const { return static_cast<uint32_t>(fn_->code.size()); }
    void patch(size_t at, uint32_t target) {
        if (target > operand_max) fail(fn_->lines[at], "script too large to compile");
        fn_->code[at] = with_operand(fn_->code[at], target);
    }

    uint32_t literal(ulex_value v) {
        out_.literals.push_back(v);
        return static_cast<uint32_t>(out_.literals.size() - 1);
    }

    // ---- scopes and names ----------------------------------------------------

    void begin_scope() { scopes_.push_back(Scope{locals_.size(), next_slot_}); }

    // Compile-time only: the caller emits the Clear where the block's code ends.
    void drop_scope() {
        while (locals_.size() > scopes_.back().locals) {
            const Local &l = locals_.back();
            if (l.hidden == none)
                innermost_.erase(l.name);
            else
                innermost_[l.name] = l.hidden;
            locals_.pop_back();
        }
        next_slot_ = scopes_.back().first_slot;
        scopes_.pop_back();
    }

    void clear_from(uint32_t first, int line) {
        if (next_slot_ == first) return;
        emit(Op::Clear, first, line, 0, {{next_slot_ - first, line}});
    }

    uint32_t new_slot() {
        uint32_t slot = next_slot_++;
        if (next_slot_ > fn_->slots) fn_->slots = next_slot_;
        return slot;
    }

    // A variable of the innermost scope: the one it has of that name, or a new one.
    uint32_t declare_local(std::string_view name, bool definite) {
        auto it = innermost_.try_emplace(name, none).first;
        size_t hidden = it->second;
        if (hidden != none && hidden >= scopes_.back().locals) {
            Local &l = locals_[hidden];
            l.definite = l.definite || definite;
            return l.slot;
        }
        uint32_t slot = new_slot();
        it->second = locals_.size();
        locals_.push_back(Local{name, slot, definite, hidden});
        return slot;
    }

    // The slots a name may mean here, innermost first, up to one that surely holds a value.
    Slots slots_of(std::string_view name) const {
        Slots slots;
        auto it = innermost_.find(name);
        for (size_t i = it == innermost_.end() ? none : it->second; i != none;
             i = locals_[i].hidden) {
            slots.push_back(locals_[i].slot);
            if (locals_[i].definite) break;
        }
        return slots;
    }
    bool surely_declared(std::string_view name) const {
        auto it = innermost_.find(name);
        for (size_t i = it == innermost_.end() ? none : it->second; i != none;
             i = locals_[i].hidden)
            if (locals_[i].definite) return true;
        return false;
    }

    // Sites alike in name, slots and top-level slot are one: the machine's
    // cache in a site depends on nothing else, and a program that names the
    // same thing on many lines keeps one site for it.
    uint32_t name_site(std::string_view name, const Slots &slots, uint32_t global = no_slot) {
        uint32_t hash = name_hash(name);
        for (uint32_t slot : slots) hash = name_hash({}, hash ^ slot);
        hash = name_hash({}, hash ^ global);
        uint32_t known = sites_.find(hash, [&](uint32_t i) {
            const NameSite &site = out_.names[i];
            return site.name == name && site.slots == slots && site.global == global;
        });
        if (known != FlatIndex::none) return known;
        auto index = static_cast<uint32_t>(out_.names.size());
        out_.names.push_back(NameSite{std::string(name), {slots.begin(), slots.end()}});
        out_.names.back().global = global;
        sites_.add(hash, index);
        return index;
    }
    uint32_t name_site(std::string_view name, Resolved r) {
        if (!r.global) return name_site(name, r.slots);
        if (!top_) return name_site(name, r.slots, r.global->slot);
        r.slots.push_back(r.global->slot);
        return name_site(name, r.slots);
    }

    Resolved resolve(std::string_view name) const {
        Resolved r{slots_of(name)};
        if (!surely_declared(name))
            if (auto it = globals_.find(name); it != globals_.end()) r.global = &it->second;
        return r;
    }
    static bool is_constant(const Resolved &r) {
        return r.slots.empty() && r.global && r.global->constant;
    }
    bool is_reference(uint32_t slot) const {
        return slot < references_.size() && references_[slot];
    }

    // A by-reference argument that is a variable surely holding a value, and
    // no & parameter (which may stand for an element): its place is its slot,
    // which the call takes, and a Place before the call would do nothing.
    bool bound_at_call(const RefArg &ref, const Expr *base) const {
        if (!ref.is_place || ref.keys != 0 || !surely_declared(base->text)) return false;
        for (uint32_t slot : slots_of(base->text))
            if (is_reference(slot)) return false;
        return true;
    }

    // The slot of a variable of this frame that surely holds a value and is
    // no & parameter (which may stand for an element); no_slot otherwise.
    uint32_t direct_slot(const Expr &arg) const {
        if (arg.kind != ExprKind::Name) return no_slot;
        Slots slots = slots_of(arg.text);
        if (slots.size() != 1 || !surely_declared(arg.text) || is_reference(slots.front()))
            return no_slot;
        return slots.front();
    }

    // The constant whose value a name stands for here, when it is a literal.
    const Expr *literal_constant(const Expr &e) const {
        if (e.kind != ExprKind::Name) return nullptr;
        Resolved r = resolve(e.text);
        return r.slots.empty() && r.global ? r.global->literal : nullptr;
    }

    // Reads the variable a name means, or its constant.
    void read(std::string_view name, int line) {
        Resolved r = resolve(name);
        if (r.slots.empty() && r.global && r.global->literal) {
            expr(*r.global->literal);
            return;
        }
        if (r.slots.empty() && !r.global && !find_constant(name)) {
            if (uint32_t value = function_value(name); value != no_slot) {
                emit(Op::Literal, value, line, 1);
                return;
            }
        }
        access(name, std::move(r), line, {Op::GetRef, Op::GetLocal, Op::GetGlobal, Op::GetName, 1});
    }

    // Stores the value on the stack into the variable a name means.
    void store(std::string_view name, int line) {
        Resolved r = resolve(name);
        if (is_constant(r)) fail(line, "cannot assign to constant " + quoted(name));
        access(name, std::move(r), line,
               {Op::SetRef, Op::SetLocal, Op::SetGlobal, Op::SetName, -1});
    }

    // The operations that read, or write, a variable by each way to reach it.
    struct Access {
        Op ref, local, global, by_name;
        int effect;
    };
    // Reaches a variable through a & parameter, a slot of this frame, a slot
    // of the top level's frame, or by its name alone.
    void access(std::string_view name, Resolved r, int line, const Access &ops) {
        if (!r.slots.empty() && is_reference(r.slots.front())) {
            emit(ops.ref, r.slots.front(), line, ops.effect);
            return;
        }
        if (r.slots.empty() && !r.global) {
            emit(ops.by_name, name_site(name, Slots{}), line, ops.effect);
            return;
        }
        uint32_t slot = r.slots.empty() ? r.global->slot : r.slots.front();
        Op op = r.slots.empty() && !top_ ? ops.global : ops.local;
        emit(op, slot, line, ops.effect, {{name_site(name, std::move(r)), line}});
    }

    // ---- functions as values -------------------------------------------------

    // The one value of a named function, a literal, so that every mention of
    // the name gives the same value; no_slot when no function has the name.
    uint32_t function_value(std::string_view name) {
        if (auto it = function_values_.find(name); it != function_values_.end()) return it->second;
        CallSite site{};
        bind(name, site);
        if (site.target == CallSite::Target::Unknown) return no_slot;
        Callable &c = out_.callables.emplace_back();
        c.target = site.target;
        c.function = site.function;
        c.params = out_.functions[site.function].params;
        c.builtin = site.builtin;
        c.module = site.module;
        c.label = c.name = std::string(name);
        c.references = site.target == CallSite::Target::ScriptFn
                           ? std::count(out_.functions[site.function].reference.begin(),
                                        out_.functions[site.function].reference.end(), true) > 0
                       : site.target == CallSite::Target::BuiltinFn
                           ? site.builtin->by_reference != 0
                           : site.module->by_reference != 0;
        ulex_value v;
        value_set_function(v, function_new(&c, c.label, 0));
        uint32_t index = literal(v);
        function_values_.emplace(c.label, index);
        return index;
    }

    // The state of the function being compiled, put aside while an anonymous
    // function written inside it is compiled.
    struct Enclosing {
        size_t fn;
        std::vector<Local> locals;
        std::unordered_map<std::string_view, size_t> innermost;
        std::vector<Scope> scopes;
        std::vector<Loop> loops;
        uint32_t next_slot, stack, tries;
        size_t last;
        bool top;
        std::vector<bool> references;
    };

    // fn (...) { ... }: the enclosing function's variables that the body
    // names are copied into the value as it is made, and into the slots after
    // the parameters at each call; a parameter of the same name hides one.
    void function_expression(const Expr &e) {
        const FunctionDef &def = *e.function;
        std::vector<std::string_view> captured;
        free_names(def.body, [&](std::string_view name) {
            if (std::find(captured.begin(), captured.end(), name) == captured.end() &&
                std::find(def.params.begin(), def.params.end(), name) == def.params.end() &&
                !slots_of(name).empty())
                captured.push_back(name);
        });
        for (std::string_view name : captured) read(name, e.line);
        auto enclosing = static_cast<size_t>(fn_ - out_.functions.data());
        auto index = static_cast<uint32_t>(out_.functions.size());
        size_t callable = out_.callables.size();
        Callable &c = out_.callables.emplace_back();
        c.target = CallSite::Target::ScriptFn;
        c.function = index;
        c.params = static_cast<uint32_t>(def.params.size());
        const SourceFile &file = program_.file_of(def.line);
        std::string where = file.name + ":" + std::to_string(def.line - file.first_line + 1);
        c.label = "anonymous, " + where;
        c.name = "anonymous function (" + where + ")";
        c.references = std::count(def.reference.begin(), def.reference.end(), true) > 0;
        out_.functions.emplace_back();
        out_.functions.back().params = static_cast<uint32_t>(def.params.size());
        out_.functions.back().reference = def.reference;
        out_.functions.back().param_names = def.params;
        out_.functions.back().name = c.name; // for the messages that name it

        Enclosing saved{enclosing,
                        std::move(locals_),
                        std::move(innermost_),
                        std::move(scopes_),
                        std::move(loops_),
                        next_slot_,
                        stack_,
                        tries_,
                        last_,
                        top_,
                        std::move(references_)};
        top_ = false;
        tries_ = 0;
        loops_.clear();
        begin_function(out_.functions[index]);
        for (const std::string &p : def.params) declare_local(p, true);
        for (std::string_view name : captured) declare_local(name, true);
        references_ = def.reference;
        statements(def.body);
        emit(Op::ReturnNull, 0, 0, 0);
        end_function();
        fn_ = &out_.functions[saved.fn];
        locals_ = std::move(saved.locals);
        innermost_ = std::move(saved.innermost);
        scopes_ = std::move(saved.scopes);
        loops_ = std::move(saved.loops);
        next_slot_ = saved.next_slot;
        stack_ = saved.stack;
        tries_ = saved.tries;
        last_ = saved.last;
        top_ = saved.top;
        references_ = std::move(saved.references);
        auto count = static_cast<int>(captured.size());
        out_.callables[callable].captures = static_cast<uint32_t>(count);
        emit(Op::Closure, static_cast<uint32_t>(callable), e.line, 1 - count);
    }

    // Every name an expression or a block mentions, anonymous functions'
    // bodies within included: what an anonymous function may capture.
    template <class Visit>
    static void free_names(const Expr &e, const Visit &visit) {
        if (e.kind == ExprKind::Name) visit(e.text);
        each_operand(e, [&visit](const Expr &operand) { free_names(operand, visit); });
        if (e.function) free_names(e.function->body, visit);
    }
    template <class Visit>
    static void free_names(const Block &block, const Visit &visit) {
        for (const StmtPtr &s : block) {
            if (s->target) free_names(*s->target, visit);
            if (s->value) free_names(*s->value, visit);
            for (const IfBranch &b : s->branches) {
                free_names(*b.condition, visit);
                free_names(b.body, visit);
            }
            free_names(s->else_body, visit);
            free_names(s->body, visit);
        }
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
        case StmtKind::Const: {
            if (s.value)
                expr(*s.value);
            else
                emit(Op::Null, 0, s.line, 1);
            uint32_t slot = top_ && scopes_.size() == 1 ? globals_.at(s.name).slot
                                                        : declare_local(s.name, true);
            // A let of its name would write through it to the caller's variable.
            if (is_reference(slot))
                fail(s.line, "cannot declare variable " + quoted(s.name) + ": " + fn_->name +
                                 "() has a & parameter of that name");
            emit(Op::Declare, slot, s.line, -1);
            break;
        }
        case StmtKind::Include: // expanded by the program loader
            break;
        case StmtKind::Assign:
            assign(s);
            break;
        case StmtKind::Expression:
            expr(*s.value);
            if (!drop_with_last()) emit(Op::Pop, 0, s.line, -1);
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
                leave_tries(0, s.line);
                emit(Op::Return, 0, s.line, -1);
            } else {
                leave_tries(0, s.line);
                emit(Op::ReturnNull, 0, s.line, 0);
            }
            break;
        case StmtKind::Try:
            try_statement(s);
            break;
        case StmtKind::Break:
            leave_tries(loops_.back().tries, s.line);
            clear_from(loops_.back().first_slot, s.line);
            loops_.back().breaks.push_back(emit(Op::Jump, 0, s.line, 0));
            break;
        case StmtKind::Continue:
            leave_tries(loops_.back().tries, s.line);
            clear_from(loops_.back().first_slot, s.line);
            if (loops_.back().top == no_slot)
                loops_.back().continues.push_back(emit(Op::Jump, 0, s.line, 0));
            else
                emit(Op::Loop, loops_.back().top, s.line, 0);
            break;
        }
    }

    // A condition as jumps: `and`, `or` and `not` go straight to where the
    // branch leads rather than making a boolean to test.
    void jump_if_false(const Expr &e, std::vector<size_t> &jumps) {
        switch (e.kind) {
        case ExprKind::And:
            jump_if_false(*e.left, jumps);
            jump_if_false(*e.right, jumps);
            return;
        case ExprKind::Or: {
            std::vector<size_t> taken;
            jump_if_true(*e.left, taken);
            jump_if_false(*e.right, jumps);
            patch_all(taken, here());
            return;
        }
        case ExprKind::Not:
            jump_if_true(*e.left, jumps);
            return;
        default:
            expr(e);
            jumps.push_back(emit(Op::JumpIfFalse, 0, e.line, -1));
        }
    }
    void jump_if_true(const Expr &e, std::vector<size_t> &jumps) {
        switch (e.kind) {
        case ExprKind::Or:
            jump_if_true(*e.left, jumps);
            jump_if_true(*e.right, jumps);
            return;
        case ExprKind::And: {
            std::vector<size_t> failed;
            jump_if_false(*e.left, failed);
            jump_if_true(*e.right, jumps);
            patch_all(failed, here());
            return;
        }
        case ExprKind::Not:
            jump_if_false(*e.left, jumps);
            return;
        default:
            expr(e);
            jumps.push_back(emit(Op::JumpIfTrue, 0, e.line, -1));
        }
    }
    void patch_all(const std::vector<size_t> &jumps, uint32_t target) {
        for (size_t at : jumps) patch(at, target);
    }

    // A branch jumps past those after it; the last one, with no else, ends
    // where the statement does and needs no jump.
    void if_statement(const Stmt &s) {
        std::vector<size_t> ends;
        for (size_t i = 0; i < s.branches.size(); ++i) {
            const IfBranch &b = s.branches[i];
            std::vector<size_t> skip;
            jump_if_false(*b.condition, skip);
            block(b.body, s.line);
            if (s.has_else || i + 1 < s.branches.size())
                ends.push_back(emit(Op::Jump, 0, s.line, 0));
            patch_all(skip, here());
        }
        if (s.has_else) block(s.else_body, s.line);
        for (size_t at : ends) patch(at, here());
    }

    // The condition is tested before the first iteration and again after each,
    // where a true one jumps back to the body: one jump an iteration, not two.
    void while_statement(const Stmt &s) {
        std::vector<size_t> exits;
        jump_if_false(*s.value, exits);
        uint32_t top = here();
        begin_scope();
        loops_.push_back(Loop{next_slot_, tries_, no_slot, {}, {}});
        statements(s.body);
        clear_from(scopes_.back().first_slot, s.line);
        drop_scope();
        patch_all(loops_.back().continues, here());
        std::vector<size_t> again;
        jump_if_true(*s.value, again);
        patch_all(again, top);
        patch_all(exits, here());
        patch_all(loops_.back().breaks, here());
        loops_.pop_back();
    }

    // A jump out of try blocks (return, break, continue) ends their handlers
    // as leaving them at their end does; `tries_` stays, for the code after.
    void leave_tries(uint32_t down_to, int line) {
        for (uint32_t i = tries_; i > down_to; --i) emit(Op::TryEnd, 0, line, 0);
    }

    // The handler unwinds to the depth the stack has here and pushes the
    // error array; the try block's variables are cleared there, since the
    // error may come before their block's end, then the catch block's scope
    // takes the array.
    void try_statement(const Stmt &s) {
        size_t handler = emit(Op::TryBegin, 0, s.line, 0);
        uint32_t first = next_slot_;
        ++tries_;
        block(s.body, s.line);
        --tries_;
        uint32_t used = fn_->slots;
        emit(Op::TryEnd, 0, s.line, 0);
        size_t to_end = emit(Op::Jump, 0, s.line, 0);
        patch(handler, here());
        if (used > first) emit(Op::Clear, first, s.line, 0, {{used - first, s.line}});
        if (++stack_ > fn_->max_stack)
            fn_->max_stack = stack_; // the error array the handler pushes
        begin_scope();
        emit(Op::Declare, declare_local(s.name, true), s.line, -1);
        statements(s.else_body);
        clear_from(scopes_.back().first_slot, s.line);
        drop_scope();
        patch(to_end, here());
    }

    // a ?? b: b runs only when a is null (a missing element reads as null).
    void defaulting(const Expr &e) {
        expr(*e.left);
        size_t keep = emit(Op::JumpUnlessNull, 0, e.line, -1);
        expr(*e.right);
        patch(keep, here());
    }

    // for i in range(...), with no variable or script function named range:
    // three hidden slots hold the next value, the step and the values left,
    // and no array is made.
    bool range_loop(const Stmt &s) {
        const Expr &subject = *s.value;
        if (subject.kind != ExprKind::Call || subject.left->kind != ExprKind::Name ||
            subject.left->text != "range" || !s.key_name.empty() || subject.args.empty() ||
            subject.args.size() > 3 || function_index("range") || !resolve("range").slots.empty() ||
            resolve("range").global)
            return false;
        for (const ExprPtr &a : subject.args) expr(*a);
        begin_scope();
        uint32_t hidden = new_slot();
        new_slot();
        new_slot();
        auto argc = static_cast<uint32_t>(subject.args.size());
        emit(Op::RangeStart, hidden, s.line, -static_cast<int>(argc), {{argc, s.line}});
        uint32_t top = here();
        begin_scope();
        uint32_t value = declare_local(s.name, true);
        size_t next = emit(Op::RangeNext, hidden, s.line, 0, {{0, s.line}, {value, s.line}});
        loop_body(s, top, next, hidden);
        return true;
    }

    // Two hidden slots hold the array walked (as it was when the loop began)
    // and the position in it; each iteration's scope holds the key and value.
    void for_statement(const Stmt &s) {
        if (range_loop(s)) return;
        expr(*s.value); // in the enclosing scope, where a by-reference argument declares
        begin_scope();
        uint32_t hidden = new_slot();
        new_slot();
        new_slot();
        emit(Op::ForStart, hidden, s.line, -1);
        uint32_t top = here();
        begin_scope();
        uint32_t key = s.key_name.empty() ? no_slot : declare_local(s.key_name, true);
        uint32_t value = declare_local(s.name, true);
        size_t next =
            emit(Op::ForNext, hidden, s.line, 0, {{0, s.line}, {key, s.line}, {value, s.line}});
        loop_body(s, top, next);
    }

    // A counted loop's body, from the instruction at `top` that takes the
    // next value or leaves (its first further word: the exit), to its end.
    // A range loop (its hidden slots given) ends each pass in one RangeLoop
    // rather than a Loop back to its RangeNext: a dispatch less per value. The
    // variable, its scope's first slot, is left to RangeLoop, which replaces it.
    void loop_body(const Stmt &s, uint32_t top, size_t next, uint32_t range = no_slot) {
        uint32_t first = scopes_.back().first_slot;
        loops_.push_back(Loop{first, tries_, top, {}, {}});
        uint32_t body = here();
        statements(s.body);
        if (range == no_slot) {
            clear_from(first, s.line);
            emit(Op::Loop, top, s.line, 0);
        } else {
            assert(fn_->code[next + 2] == first);
            clear_from(first + 1, s.line);
            emit(Op::RangeLoop, range, s.line, 0, {{body, s.line}, {first, s.line}});
        }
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

    // target = value, and target op= value: a variable is read, combined and
    // stored; an element's keys are evaluated once, for the read and the write.
    void assign(const Stmt &s) {
        std::vector<const Expr *> keys;
        bool append = false;
        const Expr *base = place_of(*s.target, keys, append); // the parser allows only places
        std::string_view name = base->text;
        Resolved r = resolve(name);
        if (is_constant(r)) fail(s.line, "cannot assign to constant " + quoted(name));
        if (keys.empty() && !append && s.defaults) {
            read(name, s.line);
            size_t keep = emit(Op::JumpUnlessNull, 0, s.line, -1);
            expr(*s.value);
            store(name, s.line);
            size_t to_end = emit(Op::Jump, 0, s.line, 0);
            patch(keep, here());
            ++stack_; // the value kept
            emit(Op::Pop, 0, s.line, -1);
            patch(to_end, here());
            return;
        }
        // In place when nothing the value runs can change the variable first:
        // the value is appended to the string the variable held before, as
        // every other op= combines with the value it held before.
        if (keys.empty() && !append && s.compound && s.compound_op == BinaryOp::Concat &&
            !calls(*s.value)) {
            expr(*s.value);
            emit(Op::AppendText, name_site(name, std::move(r)), s.line, -1);
            return;
        }
        if (keys.empty() && !append) {
            if (s.compound)
                binary(s.compound_op, *s.target, *s.value, s.line);
            else
                expr(*s.value);
            store(name, s.line);
            return;
        }
        auto count = static_cast<int>(keys.size());
        PlaceSite site{0, static_cast<uint32_t>(count), append, s.compound || s.defaults};
        if (r.slots.size() == 1 && !is_reference(r.slots.front())) {
            site.direct = r.slots.front();
        } else if (r.slots.empty() && r.global) {
            site.direct = r.global->slot;
            site.direct_global = !top_;
        }
        site.name_site = name_site(name, std::move(r));
        out_.places.push_back(site);
        auto place = static_cast<uint32_t>(out_.places.size() - 1);
        if (!s.compound && !s.defaults) {
            expr(*s.value);
            for (const Expr *k : keys) expr(*k);
            emit(Op::SetIndex, place, s.line, -1 - count);
            return;
        }
        for (const Expr *k : keys) expr(*k);
        emit(Op::GetIndex, place, s.line, 1);
        if (s.defaults) {
            // The element kept: it and the keys go.
            size_t keep = emit(Op::JumpUnlessNull, 0, s.line, -1);
            expr(*s.value);
            emit(Op::SetIndex, place, s.line, -1 - count);
            size_t to_end = emit(Op::Jump, 0, s.line, 0);
            patch(keep, here());
            stack_ += 1 + count;
            for (int i = 0; i <= count; ++i) emit(Op::Pop, 0, s.line, -1);
            patch(to_end, here());
            return;
        }
        expr(*s.value);
        emit(binary_form(Op::Add, s.compound_op), 0, s.line, -1);
        emit(Op::SetIndex, place, s.line, -1 - count);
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
            size_t to_end = emit(Op::Jump, 0, e.line, 0);
            --stack_; // the value goes with the jump; the path below pushes its own
            patch(to_false, here());
            emit(Op::False, 0, e.line, 1);
            patch(to_end, here());
            break;
        }
        case ExprKind::Or: {
            expr(*e.left);
            size_t to_right = emit(Op::JumpIfFalse, 0, e.line, -1);
            emit(Op::True, 0, e.line, 1);
            size_t to_end = emit(Op::Jump, 0, e.line, 0);
            --stack_; // the value goes with the jump; the path below pushes its own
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
            index(e);
            break;
        case ExprKind::Default:
            defaulting(e);
            break;
        case ExprKind::Function:
            function_expression(e);
            break;
        }
    }

    // A variable's element is read without a copy of the variable when its key
    // cannot change the variable (it calls nothing), so reading it after the key is the same.
    void index(const Expr &e) {
        uint32_t slot = 0, site = 0;
        Op op = Op::IndexLocal;
        if (e.left->kind == ExprKind::Name && !calls(*e.right)) {
            Resolved r = resolve(e.left->text);
            if (!r.slots.empty() && !is_reference(r.slots.front())) {
                slot = r.slots.front();
            } else if (r.slots.empty() && r.global && !r.global->literal) {
                slot = r.global->slot;
                if (!top_) op = Op::IndexGlobal;
            } else {
                op = Op::Index;
            }
            if (op != Op::Index) {
                site = name_site(e.left->text, std::move(r));
                uint32_t key_slot = 0, key_site = 0;
                if (local_operand(*e.right, key_slot, key_site)) {
                    emit(op == Op::IndexLocal ? Op::IndexLocalByLocal : Op::IndexGlobalByLocal,
                         slot, e.line, 1,
                         {{site, e.line}, {key_slot, e.right->line}, {key_site, e.right->line}});
                    return;
                }
                expr(*e.right);
                emit(op, slot, e.line, 0, {{site, e.line}});
                return;
            }
        }
        expr(*e.left);
        expr(*e.right);
        emit(Op::Index, 0, e.line, -1);
    }

    static bool calls(const Expr &e) {
        if (e.kind == ExprKind::Call) return true;
        if (e.kind == ExprKind::Function) return false; // made, not run
        if ((e.left && calls(*e.left)) || (e.right && calls(*e.right))) return true;
        for (const ArrayItem &item : e.items)
            if ((item.key && calls(*item.key)) || calls(*item.value)) return true;
        return false;
    }

    void integer(int64_t n, int line) {
        if (n >= int_operand_min && n <= int_operand_max) {
            emit(Op::Int, static_cast<uint32_t>(n) & operand_max, line, 1);
            return;
        }
        ulex_value v{};
        ulex_set_long(&v, n);
        emit(Op::Literal, literal(v), line, 1);
    }

    void name(const Expr &e) { read(e.text, e.line); }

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

    // A name that resolves to a variable of this frame: its slot and name site.
    bool local_operand(const Expr &e, uint32_t &slot, uint32_t &site) {
        if (e.kind != ExprKind::Name) return false;
        Resolved r = resolve(e.text);
        if (!r.slots.empty()) {
            if (is_reference(r.slots.front())) return false;
            slot = r.slots.front();
        } else if (top_ && r.global && !r.global->literal) {
            slot = r.global->slot;
        } else {
            return false;
        }
        site = name_site(e.text, std::move(r));
        return true;
    }
    // An integer literal, or a constant of one, that fits a fused operation.
    bool small(const Expr &e) const {
        const Expr *v = literal_constant(e);
        if (!v) v = &e;
        return v->kind == ExprKind::Integer && v->integer >= int_operand_min &&
               v->integer <= int_operand_max;
    }
    int64_t small_value(const Expr &e) const {
        const Expr *v = literal_constant(e);
        return v ? v->integer : e.integer;
    }

    void binary(const Expr &e) { binary(e.binary_op, *e.left, *e.right, e.line); }

    void binary(BinaryOp binary_op, const Expr &left, const Expr &r, int line) {
        uint32_t slot = 0, site = 0;
        if (left.kind == ExprKind::Name && (small(r) || r.kind == ExprKind::Name) &&
            local_operand(left, slot, site)) {
            uint32_t right_slot = 0, right_site = 0;
            if (small(r)) {
                emit(binary_form(Op::AddConst, binary_op), 0, line, 1,
                     {{slot, left.line},
                      {site, left.line},
                      {static_cast<uint32_t>(small_value(r)), line}});
                return;
            }
            if (local_operand(r, right_slot, right_site)) {
                emit(binary_form(Op::AddLocals, binary_op), 0, line, 1,
                     {{slot, left.line},
                      {site, left.line},
                      {right_slot, r.line},
                      {right_site, r.line}});
                return;
            }
            emit(Op::GetLocal, slot, left.line, 1, {{site, left.line}});
        } else {
            expr(left);
            if (binary_op == BinaryOp::Add && small(r) && small_value(r) >= then_int_min &&
                small_value(r) <= then_int_max) {
                emit(Op::AddInt, static_cast<uint32_t>(small_value(r)) & then_operand_max, line, 0);
                return;
            }
        }
        expr(r);
        emit(binary_form(Op::Add, binary_op), 0, line, -1);
    }

    // The script function of that name: its index in out_.functions, or 0.
    uint32_t function_index(std::string_view name) const {
        return function_index(name, name_hash(name));
    }
    uint32_t function_index(std::string_view name, uint32_t hash) const {
        uint32_t f = functions_.find(
            hash, [&](uint32_t i) { return program_.functions[i - 1].name == name; });
        return f == FlatIndex::none ? 0 : f;
    }

    // The callee a call of `name` reaches: a script function, else a
    // built-in, else a module function.
    void bind(std::string_view name, CallSite &site) const {
        if (uint32_t f = function_index(name)) {
            site.target = CallSite::Target::ScriptFn;
            site.function = f;
        } else if (const BuiltinRow *b = find_builtin(name)) {
            site.target = CallSite::Target::BuiltinFn;
            site.builtin = b;
        } else if (const Function *fn = find_function(name)) {
            site.target = CallSite::Target::ModuleFn;
            site.module = fn;
        }
    }

    // Whether the call site's callee takes argument i by reference.
    bool by_reference(const CallSite &site, uint32_t i) const {
        const std::vector<bool> *params = site.target == CallSite::Target::ScriptFn
                                              ? &program_.functions[site.function - 1].reference
                                              : nullptr;
        return takes_by_reference(site.target, params, site.builtin, site.module, i);
    }

    // A call by a name no variable has: its callee and, for a script
    // function, its argument count are known now, and wrong before it runs.
    void check_call(const CallSite &site, std::string_view name) {
        if (site.target == CallSite::Target::Unknown) {
            // A script of module calls run without its module is the likely case.
            std::string hint = loaded_modules().empty()
                                   ? ": no module is loaded (ulex -m tells where it looked)"
                                   : "";
            errors_.push_back({site.line, "unknown function " + quoted(name) + hint});
        } else if (site.target == CallSite::Target::ScriptFn) {
            uint32_t params = out_.functions[site.function].params;
            if (site.argc != params)
                errors_.push_back({site.line, std::string(name) + "(): " +
                                                  count_misfit(params, params, site.argc)});
        }
    }

    // A call of whatever value the callee expression gives. Which arguments
    // go by reference is known only then: each argument that is a variable,
    // or an element whose keys call nothing (so that running them twice is
    // the same as once), is also noted as a by-reference one, its keys after
    // all the arguments, and bound if the callee takes it so.
    void value_call(const Expr &e) {
        CallSite site;
        bool named = e.left->kind == ExprKind::Name;
        site.name_site = name_site(named ? e.left->text : "", Slots{});
        site.argc = static_cast<uint32_t>(e.args.size());
        site.line = e.line;
        // A function's own variable, which arguments that call nothing cannot
        // change, is read by the call itself: the value stays where it is.
        uint32_t local = top_ ? no_slot : direct_slot(*e.left);
        for (const ExprPtr &a : e.args)
            if (calls(*a)) local = no_slot;
        if (local == no_slot) expr(*e.left);
        std::vector<RefArg> refs;
        std::vector<std::vector<const Expr *>> ref_keys;
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            const Expr &a = *e.args[i];
            expr(a);
            std::vector<const Expr *> keys;
            bool append = false;
            const Expr *var = place_of(a, keys, append);
            if (!var || append || (a.kind == ExprKind::Index && calls(a))) continue;
            Resolved r = resolve(var->text);
            if (r.slots.empty() && (!r.global || r.global->constant)) continue;
            RefArg ref;
            ref.position = i;
            ref.is_place = true;
            ref.keys = static_cast<uint32_t>(keys.size());
            ref.name_site = name_site(var->text, std::move(r));
            refs.push_back(ref);
            ref_keys.push_back(std::move(keys));
        }
        for (const std::vector<const Expr *> &keys : ref_keys)
            for (const Expr *k : keys) expr(*k);
        for (const RefArg &ref : refs) site.ref_keys += ref.keys;
        site.first_ref = static_cast<uint32_t>(out_.refs.size());
        site.ref_count = static_cast<uint32_t>(refs.size());
        out_.refs.insert(out_.refs.end(), refs.begin(), refs.end());
        int effect = -static_cast<int>(e.args.size() + site.ref_keys);
        out_.calls.push_back(std::move(site));
        auto index = static_cast<uint32_t>(out_.calls.size() - 1);
        if (local == no_slot) {
            emit(Op::CallValue, index, e.line, effect);
            return;
        }
        // Room for the value, which a call of any other kind puts below the arguments.
        fn_->max_stack = std::max(fn_->max_stack, stack_ + 1);
        emit(Op::CallLocal, index, e.line, effect + 1, {{local, e.line}});
    }

    void call(const Expr &e) {
        if (e.left->kind != ExprKind::Name) return value_call(e);
        std::string_view name = e.left->text;
        Resolved callee_name = resolve(name);
        if (!callee_name.slots.empty() || callee_name.global) return value_call(e);
        CallSite site;
        site.name_site = name_site(name, std::move(callee_name));
        site.argc = static_cast<uint32_t>(e.args.size());
        site.line = e.line;
        bind(name, site);
        Op op = site.target == CallSite::Target::ScriptFn    ? Op::CallScript
                : site.target == CallSite::Target::BuiltinFn ? Op::CallBuiltin
                                                             : Op::CallModule;
        const NameSite &callee = out_.names[site.name_site];
        if (callee.slots.empty() && callee.global == no_slot) check_call(site, name);
        site.quiet = callee.slots.empty() && callee.global == no_slot &&
                     site.target != CallSite::Target::Unknown &&
                     (site.target != CallSite::Target::ScriptFn ||
                      out_.functions[site.function].params == site.argc);
        out_.calls.push_back(std::move(site));
        auto index = static_cast<uint32_t>(out_.calls.size() - 1);
        const CallSite &call_site = out_.calls[index];
        // A script function's & arguments that are all variables of this
        // frame surely holding a value are pushed as references to their
        // slots: the call binds nothing. When no argument runs code either,
        // the name's checks are the call's own.
        bool direct = call_site.target == CallSite::Target::ScriptFn;
        bool quiet = direct;
        bool any = false;
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            bool place = direct_slot(*e.args[i]) != no_slot;
            bool by_ref = by_reference(call_site, i);
            direct = direct && (!by_ref || place);
            quiet = quiet && (place || (!by_ref && is_literal(*e.args[i])));
            any = any || by_ref;
        }
        if (quiet && direct)
            op = Op::CheckCallScript;
        else
            emit(Op::CheckCallee, index, e.line, 0);
        auto argc = static_cast<int>(e.args.size());
        if (!any) {
            for (const ExprPtr &a : e.args) expr(*a);
            emit(op, index, e.line, 1 - argc);
            return;
        }
        if (direct) {
            for (uint32_t i = 0; i < e.args.size(); ++i) {
                if (by_reference(out_.calls[index], i))
                    emit(Op::Ref, direct_slot(*e.args[i]), e.line, 1);
                else
                    expr(*e.args[i]);
            }
            emit(op, index, e.line, 1 - argc);
            return;
        }
        // By value first, in order, with a placeholder at each by-reference
        // position; then each by-reference argument's keys and its place.
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            if (by_reference(out_.calls[index], i))
                emit(Op::Null, 0, e.line, 1);
            else
                expr(*e.args[i]);
        }
        uint32_t keys_total = 0;
        std::vector<RefArg> refs; // kept apart while keys compile calls of their own
        for (uint32_t i = 0; i < e.args.size(); ++i) {
            if (!by_reference(out_.calls[index], i)) continue;
            RefArg ref;
            ref.position = i;
            std::vector<const Expr *> keys;
            bool append = false;
            const Expr *base = place_of(*e.args[i], keys, append);
            ref.is_place = base && !append;
            if (ref.is_place) {
                std::string_view var = base->text;
                Resolved r = resolve(var);
                if (is_constant(r))
                    fail(e.line, std::string(name) + "(): " + variable_misfit(i + 1) +
                                     ", not constant " + quoted(var));
                for (const Expr *k : keys) expr(*k);
                ref.keys = static_cast<uint32_t>(keys.size());
                keys_total += ref.keys;
                if (keys.empty() && !surely_declared(var)) {
                    if (r.global) {
                        ref.declare = r.global->slot;
                        ref.declare_global = !top_;
                    } else {
                        ref.declare = declare_local(var, false);
                    }
                }
                ref.name_site = name_site(var, resolve(var));
            }
            auto ordinal = static_cast<uint32_t>(refs.size());
            refs.push_back(ref);
            if (!bound_at_call(ref, base)) emit(Op::Place, index, e.line, 0, {{ordinal, e.line}});
        }
        CallSite &made = out_.calls[index];
        made.ref_keys = keys_total;
        made.first_ref = static_cast<uint32_t>(out_.refs.size());
        made.ref_count = static_cast<uint32_t>(refs.size());
        out_.refs.insert(out_.refs.end(), refs.begin(), refs.end());
        emit(op, index, e.line, 1 - argc - static_cast<int>(keys_total));
    }
};

} // namespace

CompiledProgram::~CompiledProgram() {
    for (ulex_value &v : literals) value_release(v);
}

void compile(const Program &program, CompiledProgram &out) {
    Compiler compiler(program, out);
    compiler.compile();
}

std::vector<SourceFile> files_of(const Program &program, const std::string &file) {
    std::vector<SourceFile> files = program.files;
    if (files.empty()) files.push_back(SourceFile{file, 1});
    return files;
}

namespace {

void report_at(const std::vector<SourceFile> &files, const ScriptError &error) {
    const SourceFile &f = file_of(files, error.line);
    set_location(f.name.c_str(), error.line - f.first_line + 1);
    report_error(error.message);
}

} // namespace

bool compile_or_report(const Program &program, const std::vector<SourceFile> &files,
                       CompiledProgram &out) {
    try {
        compile(program, out);
        return true;
    } catch (const CompileErrors &e) {
        for (const ScriptError &error : e.all) report_at(files, error);
    } catch (const ScriptError &e) {
        report_at(files, e);
    } catch (const SyntaxError &e) {
        const SourceFile &f = file_of(files, e.line);
        report_syntax_error(f.name, e.line - f.first_line + 1, e.column, e.message);
    }
    return false;
}

} // namespace ulex::script

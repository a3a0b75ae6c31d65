// The tree-walking interpreter. Variables live in scopes of the running
// function's frame; a name that is no variable is looked up as a constant,
// then as a function. Values follow the engine's copy-on-write rules: a write
// through a variable or an element separates the array holding it first, so
// other holders of the old value keep it.
#include "interpreter.hpp"

#include "builtins.hpp"
#include "owned_value.hpp"

#include "calls.hpp"
#include "constants.hpp"
#include "diagnostics.hpp"
#include "loader.hpp"
#include "misfits.hpp"

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <deque>
#include <functional>
#include <new>
#include <string_view>
#include <unordered_map>

namespace ulex::script {

// Runs a parsed script by walking its tree: Interpreter::run() declares ARGV and fills the
// function table, then exec() carries out statements and eval() computes expressions. Statements
// answer with a Flow that the enclosing loop or call acts on, while a returned value waits in
// return_value_ and errors travel as ScriptError up to run(). A call to a script function points
// frame_ at a new Frame and restores it afterwards, so the function sees none of its caller's
// variables. This flag is polled before statements and loop rounds, which lets a running script be
// stopped from outside.
volatile std::sig_atomic_t interrupt_requested = 0;

namespace {

constexpr int max_call_depth = 1000;
// A doubling loop would otherwise run the machine out of memory before any
// allocation fails.
constexpr size_t max_string_length = size_t{256} << 20;

// Thrown by Interpreter::fail() and caught in Interpreter::run(), which reports the message at
// this line. Unwinding runs the guards that restore scopes and frames on the way.
struct ScriptError {
    int line;
    std::string message;
};

std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// The switch has no default, so compilers that check enum switches can point out an operator added
// without its text; the final return only covers a value outside the enum.
const char *operator_text(BinaryOp op) {
    switch (op) {
    case BinaryOp::Add:
        return "+";
    case BinaryOp::Subtract:
        return "-";
    case BinaryOp::Multiply:
        return "*";
    case BinaryOp::Divide:
        return "/";
    case BinaryOp::Remainder:
        return "%";
    case BinaryOp::Concat:
        return "..";
    case BinaryOp::Equal:
        return "==";
    case BinaryOp::NotEqual:
        return "!=";
    case BinaryOp::Less:
        return "<";
    case BinaryOp::LessEqual:
        return "<=";
    case BinaryOp::Greater:
        return ">";
    case BinaryOp::GreaterEqual:
        return ">=";
    case BinaryOp::BitOr:
        return "|";
    case BinaryOp::BitXor:
        return "^";
    case BinaryOp::BitAnd:
        return "&";
    case BinaryOp::ShiftLeft:
        return "<<";
    case BinaryOp::ShiftRight:
        return ">>";
    }
    return "?";
}

// Wrapping 64-bit arithmetic, done unsigned so overflow is defined.
int64_t wrap_add(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t wrap_sub(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrap_mul(int64_t a, int64_t b) {
    return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

bool is_number(const Value &v) { return v.is_int() || v.is_double(); }
// The value must already have passed is_number(). Integers beyond 2^53 may be rounded, which
// affects arithmetic and comparisons that mix an integer with a double.
double to_double(const Value &v) {
    return v.is_int() ? static_cast<double>(v.as_int()) : v.as_double();
}

// The stack the interpreter allows itself before refusing deeper calls: most
// of the main thread's limit, keeping a margin for module calls and the C library.
size_t stack_budget() {
    constexpr size_t cap = 64u << 20;
    constexpr size_t margin = 1u << 20;
    rlimit limit{};
    // The size assumed when the limit cannot be read or is unlimited.
    size_t size = 8u << 20;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = static_cast<size_t>(limit.rlim_cur);
    if (size > cap) size = cap;
    // A limit of 8 MiB leaves 7 MiB and anything from 64 MiB up leaves 63 MiB. At 2 MiB or less
    // half is used instead, so that the margin cannot eat up the whole stack: 1 MiB leaves 512
    // KiB.
    return size > 2 * margin ? size - margin : size / 2;
}

class Interpreter {
  public:
    // Keeps references to the program and the file name, so both must outlive the interpreter.
    Interpreter(const Program &program, const std::string &file)
        : program_(program), file_(file), stack_budget_(stack_budget()) {}

    int run(const std::vector<std::string> &args) {
        // Marks where the interpreter's stack use begins; call_script() measures its depth from
        // this address.
        stack_base_ = static_cast<const char *>(__builtin_frame_address(0));
        try {
            // declare() writes into the current frame, so the global one has to be in place before
            // ARGV is declared.
            frame_ = &global_;
            Value argv = Value::new_array();
            for (const std::string &a : args) {
                Value s = Value::string(a);
                array_append(argv.raw(), s.raw());
            }
            declare("ARGV", std::move(argv));
            // All functions are entered before the first statement runs, so a script may call a
            // function that is defined further down.
            define_functions();
            // The Flow is ignored: a return at the top level just ends the script, with status 0.
            run_statements(program_.body);
            frame_ = nullptr;
            return 0;
        } catch (const ScriptError &e) {
            // exec() and call_module() set the location as they go, but the error may belong to
            // another line, such as that of a key within a longer expression.
            set_location(file_.c_str(), e.line);
            report_error(e.message);
        } catch (const ExitRequest &e) {
            return e.code;
        } catch (const std::bad_alloc &) {
            report_error("out of memory");
        }
        return 1;
    }

  private:
    // is_transparent, together with std::equal_to<>, lets find() take a string_view directly, so
    // looking up a variable builds no std::string.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    using Scope = std::unordered_map<std::string, Value, NameHash, std::equal_to<>>;
    // The variables of one running function, innermost scope last. It starts with one scope
    // because declare() and declare_in() write to scopes.back(), which must exist.
    struct Frame {
        std::deque<Scope> scopes{
            1}; // a deque keeps variable slots in place while scopes come and go
    };
    // How a statement ended. Anything but Normal stops the enclosing statement lists; a loop
    // consumes Break and Continue, and call_script() consumes Return.
    enum class Flow { Normal, Break, Continue, Return };

    // The place an assignment or a by-reference argument names: a variable and
    // the keys leading from it to an element.
    struct Place {
        std::string_view name;
        std::vector<const Expr *> key_exprs;
        bool append = false; // a[] = v
    };

    const Program &program_;
    const std::string &file_;
    // The keys are views of the names inside program_, so the definitions must stay where they are
    // while the interpreter lives.
    std::unordered_map<std::string_view, const FunctionDef *> functions_;
    Frame global_; // the script's variables, kept until the interpreter goes
    Frame *frame_ = nullptr;
    // Holds a value from the return statement that set it until call_script() takes it, right
    // after the body ends. In `return f(x)` the inner call has taken its own value before the
    // outer one is stored.
    Value return_value_;
    int call_depth_ = 0;
    const char *stack_base_ = nullptr;
    size_t stack_budget_;

    [[noreturn]] static void fail(int line, std::string message) {
        throw ScriptError{line, std::move(message)};
    }

    void check_interrupt(int line) {
        if (interrupt_requested) fail(line, "interrupted");
    }

    void define_functions() {
        for (const FunctionDef &f : program_.functions) {
            if (find_builtin(f.name))
                fail(f.line, "cannot define function " + quoted(f.name) + ": it is a built-in");
            if (find_function(f.name))
                fail(f.line, "cannot define function " + quoted(f.name) + ": a module defines it");
            // emplace() leaves an existing entry alone, so on a duplicate `it` points at the first
            // definition, whose line the message names.
            auto [it, fresh] = functions_.emplace(f.name, &f);
            if (!fresh)
                fail(f.line, "function " + quoted(f.name) + " is already defined on line " +
                                 std::to_string(it->second->line));
        }
    }

    // ---- variables -----------------------------------------------------------

    ulex_value *find_variable(std::string_view name) {
        // Goes from the innermost scope outwards, so an inner variable hides an outer one of the
        // same name. Only the current frame is searched: a script function does not see the
        // script's global variables.
        for (auto scope = frame_->scopes.rbegin(); scope != frame_->scopes.rend(); ++scope) {
            auto it = scope->find(name);
            if (it != scope->end()) return &it->second.raw();
        }
        return nullptr;
    }

    ulex_value *declare(std::string_view name, Value value) {
        Scope &scope = frame_->scopes.back();
        auto it = scope.find(name);
        // Declaring a name again in the same scope reuses its slot and replaces the value, while
        // the same name in an outer scope is untouched. Map nodes do not move when the table
        // grows, so slots already handed out stay valid.
        if (it == scope.end()) it = scope.emplace(std::string(name), Value()).first;
        it->second = std::move(value);
        return &it->second.raw();
    }

    // Opens a scope for as long as the guard lives. The destructor also runs on an early return or
    // a thrown error, so the scopes stay balanced whichever way a block is left.
    struct ScopeGuard {
        Frame &frame;
        explicit ScopeGuard(Frame &f) : frame(f) { frame.scopes.emplace_back(); }
        ~ScopeGuard() { frame.scopes.pop_back(); }
    };

    // ---- statements ----------------------------------------------------------

    Flow run_statements(const Block &block) {
        for (const StmtPtr &s : block) {
            Flow flow = exec(*s);
            if (flow != Flow::Normal) return flow;
        }
        return Flow::Normal;
    }

    Flow run_block(const Block &block) {
        ScopeGuard scope(*frame_);
        return run_statements(block);
    }

    Flow exec(const Stmt &s) {
        check_interrupt(s.line);
        // Code called during the statement may report problems of its own; the location is set
        // beforehand so that they name this statement.
        set_location(file_.c_str(), s.line);
        switch (s.kind) {
        case StmtKind::Let:
            // The value is computed before the name is declared, so `let x = x + 1` in an inner
            // block reads the outer x and then creates a new one.
            declare(s.name, s.value ? eval(*s.value) : Value());
            break;
        case StmtKind::Assign:
            assign(s);
            break;
        case StmtKind::Expression:
            eval(*s.value);
            break;
        case StmtKind::If:
            for (const IfBranch &b : s.branches) {
                // At most one branch runs, and the conditions after it are not evaluated. The
                // branch's Flow is passed on, so a break inside an if reaches the loop around it.
                if (value_truthy(eval(*b.condition).raw())) return run_block(b.body);
            }
            if (s.has_else) return run_block(s.else_body);
            break;
        case StmtKind::While:
            while (true) {
                // Checked in every round because a loop with an empty body never gets to the check
                // in exec().
                check_interrupt(s.line);
                if (!value_truthy(eval(*s.value).raw())) break;
                Flow flow = run_block(s.body);
                // Continue needs no case: run_block() has already left the body, so it goes on to
                // the next test just as Normal does.
                if (flow == Flow::Break) break;
                if (flow == Flow::Return) return flow;
            }
            break;
        case StmtKind::For:
            return exec_for(s);
        case StmtKind::Return:
            // Evaluated before Flow::Return is given back, while the function's scopes still
            // exist.
            return_value_ = s.value ? eval(*s.value) : Value();
            return Flow::Return;
        case StmtKind::Break:
            return Flow::Break;
        case StmtKind::Continue:
            return Flow::Continue;
        }
        return Flow::Normal;
    }

    Flow exec_for(const Stmt &s) {
        // The loop walks the array as it was when the loop began; the body may
        // change the variable it came from, which separates that variable's copy.
        Value subject = eval(*s.value);
        if (!subject.is_array())
            fail(s.line, std::string("cannot iterate over ") + subject.kind_noun());
        for (const ArrayEntry &e : array_entries(subject.raw().value.arr)) {
            check_interrupt(s.line);
            // Every round gets a new scope, which the loop variables share with the body. Values
            // declared in one round are gone in the next.
            ScopeGuard scope(*frame_);
            if (!s.key_name.empty())
                declare(s.key_name,
                        e.key.is_int ? Value::integer(e.key.i) : Value::string(e.key.s));
            // The loop variable is a value of its own; assigning to it in the body does not change
            // the element in the array.
            declare(s.name, Value::copy_of(*e.value));
            Flow flow = run_statements(s.body);
            if (flow == Flow::Break) break;
            if (flow == Flow::Return) return flow;
        }
        return Flow::Normal;
    }

    // ---- places: assignment targets and by-reference arguments ---------------

    static bool place_of(const Expr &target, Place &place) {
        const Expr *e = &target;
        if (e->kind == ExprKind::Index && !e->right) {
            place.append = true;
            e = e->left.get();
        }
        while (e->kind == ExprKind::Index) {
            if (!e->right) return false;
            // The outermost index is the last key, so each key found goes in front to leave them
            // in the order they are followed.
            place.key_exprs.insert(place.key_exprs.begin(), e->right.get());
            e = e->left.get();
        }
        if (e->kind != ExprKind::Name) return false;
        place.name = e->text;
        return true;
    }

    // Integers and strings are the only key types and neither is converted: the string "1" is
    // passed on as a string key, not as the integer 1.
    ArrayKey key_of(const Value &key, int line) {
        if (key.is_int()) return ArrayKey{true, key.as_int(), {}};
        if (key.is_string()) return ArrayKey{false, 0, key.as_string()};
        fail(line, std::string("an array key must be an integer or a string, ") + key.kind_noun() +
                       " given");
    }

    static std::string key_text(const ArrayKey &key) {
        return key.is_int ? std::to_string(key.i) : "\"" + std::string(key.s) + "\"";
    }

    // Follows keys from a variable's slot, separating each array on the way so
    // a write lands in this variable's own copy. The last key's element is
    // inserted as null when missing if `insert_last`; other missing keys are errors.
    // `containers`, when given, receives every slot the walk goes through.
    ulex_value *walk(ulex_value *slot, const std::vector<Value> &keys, bool insert_last, int line,
                     std::vector<const ulex_value *> *containers = nullptr) {
        for (size_t i = 0; i < keys.size(); ++i) {
            // Records the slots passed through but not the one returned: for a[1][2] these are the
            // slots of a and of a[1]. refuse_nested_places() relies on that difference.
            if (containers) containers->push_back(slot);
            if (slot->type_info != ULEX_TAG_ARRAY)
                fail(line, std::string("cannot index ") + value_kind_noun(*slot));
            ArrayKey key = key_of(keys[i], line);
            // Only the last key may create an element. For a["x"]["y"], a missing "y" is inserted,
            // but a missing "x" is an error.
            if (insert_last && i + 1 == keys.size()) {
                slot = array_lookup_or_insert(*slot, key);
            } else {
                // Must come before the lookup: the pointer found has to lie in this variable's own
                // array, not in one that other values still share.
                value_separate(*slot);
                ulex_value *next = array_find(slot->value.arr, key);
                if (!next) fail(line, "undefined key " + key_text(key));
                slot = next;
            }
        }
        return slot;
    }

    std::vector<Value> eval_keys(const Place &place) {
        std::vector<Value> keys;
        keys.reserve(place.key_exprs.size());
        for (const Expr *k : place.key_exprs) keys.push_back(eval(*k));
        return keys;
    }

    void assign(const Stmt &s) {
        // The value is computed first, then the keys, and only then is the variable looked up and
        // walked, so no script code runs while a slot pointer is held.
        Value value = eval(*s.value);
        Place place;
        place_of(*s.target, place); // the parser accepts only names and index chains here
        std::vector<Value> keys = eval_keys(place);
        ulex_value *slot = find_variable(place.name);
        if (!slot)
            fail(s.line, "assignment to undeclared variable " + quoted(place.name) +
                             " (declare it with let)");
        if (place.append) {
            // Here every key leads to an existing array, so none is inserted: a["x"][] = v fails
            // when a has no "x".
            slot = walk(slot, keys, false, s.line);
            if (slot->type_info != ULEX_TAG_ARRAY)
                fail(s.line, std::string("cannot append to ") + value_kind_noun(*slot));
            array_append(*slot, value.raw());
            return;
        }
        slot = walk(slot, keys, true, s.line);
        store(*slot, std::move(value));
    }

    // ---- expressions ---------------------------------------------------------

    Value eval(const Expr &e) {
        switch (e.kind) {
        case ExprKind::Null:
            return Value();
        case ExprKind::Bool:
            return Value::boolean(e.boolean);
        case ExprKind::Integer:
            return Value::integer(e.integer);
        case ExprKind::Double:
            return Value::number(e.number);
        case ExprKind::String:
            return Value::string(e.text);
        case ExprKind::Name:
            return eval_name(e);
        case ExprKind::Array:
            return eval_array(e);
        case ExprKind::Unary:
            return eval_unary(e);
        case ExprKind::Not:
            return Value::boolean(!value_truthy(eval(*e.left).raw()));
        case ExprKind::And:
            // The right side is evaluated only when the left leaves the answer open. The result is
            // a boolean, not the operand: `1 and 2` in effect gives true.
            if (!value_truthy(eval(*e.left).raw())) return Value::boolean(false);
            return Value::boolean(value_truthy(eval(*e.right).raw()));
        case ExprKind::Or:
            if (value_truthy(eval(*e.left).raw())) return Value::boolean(true);
            return Value::boolean(value_truthy(eval(*e.right).raw()));
        case ExprKind::Binary: {
            Value left = eval(*e.left);
            Value right = eval(*e.right);
            return binary(e, left, right);
        }
        case ExprKind::Call:
            return eval_call(e);
        case ExprKind::Index:
            return eval_index(e);
        }
        return Value();
    }

    // Serves only to choose the better message in eval_name(); calls look the function up
    // themselves in eval_call().
    bool is_function(std::string_view name) const {
        return functions_.count(name) || find_builtin(name) || find_function(name);
    }

    Value eval_name(const Expr &e) {
        // Variables come before constants, so a variable hides a constant of the same name.
        if (const ulex_value *v = find_variable(e.text)) return Value::copy_of(*v);
        if (const ulex_value *c = find_constant(e.text)) return Value::copy_of(*c);
        if (is_function(e.text))
            fail(e.line, "function " + quoted(e.text) + " used as a value; call it with ()");
        fail(e.line, "unknown name " + quoted(e.text));
    }

    Value eval_array(const Expr &e) {
        Value array = Value::new_array();
        for (const ArrayItem &item : e.items) {
            if (!item.key) {
                Value v = eval(*item.value);
                array_append(array.raw(), v.raw());
                continue;
            }
            Value key = eval(*item.key);
            Value v = eval(*item.value);
            // A key given twice finds the element already made, and the later value replaces the
            // earlier one. An unusable key is reported at the key's own line, which may differ
            // from the array's.
            store(*array_lookup_or_insert(array.raw(), key_of(key, item.key->line)), std::move(v));
        }
        return array;
    }

    Value eval_unary(const Expr &e) {
        Value v = eval(*e.left);
        if (e.unary_op == UnaryOp::Negate) {
            // Negating INT64_MIN wraps back to INT64_MIN.
            if (v.is_int()) return Value::integer(wrap_sub(0, v.as_int()));
            if (v.is_double()) return Value::number(-v.as_double());
            fail(e.line, std::string("cannot apply '-' to ") + v.kind_noun());
        }
        if (v.is_int()) return Value::integer(~v.as_int());
        fail(e.line, std::string("cannot apply '~' to ") + v.kind_noun());
    }

    Value eval_index(const Expr &e) {
        Value subject = eval(*e.left);
        Value key = eval(*e.right);
        if (subject.is_array()) {
            const ulex_value *element = array_find(subject.raw().value.arr, key_of(key, e.line));
            // Reading a missing key gives null, whereas walk() treats a missing key on the way to
            // a write as an error.
            return element ? Value::copy_of(*element) : Value();
        }
        if (subject.is_string()) {
            if (!key.is_int())
                fail(e.line, std::string("a string index must be an integer, ") + key.kind_noun() +
                                 " given");
            std::string_view s = subject.as_string();
            int64_t i = key.as_int();
            // The sign is tested before the cast, since a negative index would turn into a huge
            // unsigned one. Positions count bytes: with length 3, indexes 0 to 2 are valid and
            // give a string of one byte.
            if (i < 0 || static_cast<uint64_t>(i) >= s.size())
                fail(e.line, "string index " + std::to_string(i) + " out of range (length " +
                                 std::to_string(s.size()) + ")");
            return Value::string(s.substr(static_cast<size_t>(i), 1));
        }
        fail(e.line, std::string("cannot index ") + subject.kind_noun());
    }

    [[noreturn]] void operand_error(const Expr &e, const Value &l, const Value &r) {
        fail(e.line, std::string("cannot apply '") + operator_text(e.binary_op) + "' to " +
                         l.kind_noun() + " and " + r.kind_noun());
    }

    Value binary(const Expr &e, const Value &l, const Value &r) {
        switch (e.binary_op) {
        case BinaryOp::Concat:
            return concat(e, l, r);
        case BinaryOp::Equal:
            // Equality accepts operands of any kinds, while the ordering operators in compare()
            // raise an error for kinds they cannot order.
            return Value::boolean(value_equal(l.raw(), r.raw()));
        case BinaryOp::NotEqual:
            return Value::boolean(!value_equal(l.raw(), r.raw()));
        case BinaryOp::Less:
        case BinaryOp::LessEqual:
        case BinaryOp::Greater:
        case BinaryOp::GreaterEqual:
            return compare(e, l, r);
        case BinaryOp::Add:
        case BinaryOp::Subtract:
        case BinaryOp::Multiply:
        case BinaryOp::Divide:
        case BinaryOp::Remainder:
            return arithmetic(e, l, r);
        default:
            return bitwise(e, l, r);
        }
    }

    Value concat(const Expr &e, const Value &l, const Value &r) {
        // Only operands that are not strings are turned into text here. These locals must outlive
        // the views below, which point into them or into the operands themselves.
        std::string left_text = l.is_string() ? std::string() : value_text(l.raw());
        std::string right_text = r.is_string() ? std::string() : value_text(r.raw());
        std::string_view left = l.is_string() ? l.as_string() : left_text;
        std::string_view right = r.is_string() ? r.as_string() : right_text;
        // Checked before anything is allocated; a result of exactly 268435456 bytes is still
        // allowed.
        if (left.size() + right.size() > max_string_length)
            fail(e.line, "string too long: '..' would make " +
                             std::to_string(left.size() + right.size()) + " bytes, the limit is " +
                             std::to_string(max_string_length));
        std::string text;
        text.reserve(left.size() + right.size());
        text.append(left).append(right);
        return Value::string(text);
    }

    Value arithmetic(const Expr &e, const Value &l, const Value &r) {
        if (!is_number(l) || !is_number(r)) operand_error(e, l, r);
        // Two integers stay integers; as soon as one operand is a double, both are computed as
        // doubles below.
        if (l.is_int() && r.is_int()) {
            int64_t a = l.as_int(), b = r.as_int();
            switch (e.binary_op) {
            case BinaryOp::Add:
                return Value::integer(wrap_add(a, b));
            case BinaryOp::Subtract:
                return Value::integer(wrap_sub(a, b));
            case BinaryOp::Multiply:
                return Value::integer(wrap_mul(a, b));
            case BinaryOp::Divide:
                if (b == 0) fail(e.line, "division by zero");
                // INT64_MIN / -1 wraps like the other operations instead of trapping.
                return Value::integer(b == -1 ? wrap_sub(0, a) : a / b);
            default:
                if (b == 0) fail(e.line, "division by zero");
                // Any remainder by -1 is 0; answering that directly avoids INT64_MIN % -1, whose
                // quotient does not fit.
                return Value::integer(b == -1 ? 0 : a % b);
            }
        }
        double a = to_double(l), b = to_double(r);
        switch (e.binary_op) {
        case BinaryOp::Add:
            return Value::number(a + b);
        case BinaryOp::Subtract:
            return Value::number(a - b);
        case BinaryOp::Multiply:
            return Value::number(a * b);
        case BinaryOp::Divide:
            if (b == 0.0) fail(e.line, "division by zero");
            return Value::number(a / b);
        default:
            if (b == 0.0) fail(e.line, "division by zero");
            // fmod() keeps the sign of the left operand: -7.5 % 2 gives -1.5.
            return Value::number(std::fmod(a, b));
        }
    }

    Value compare(const Expr &e, const Value &l, const Value &r) {
        int order;
        if (l.is_int() && r.is_int()) {
            // Gives -1, 0 or 1 without subtracting the operands, which could overflow: for 1 and 2
            // it is 0 - 1 = -1. The switch below tests only this sign.
            order = (l.as_int() > r.as_int()) - (l.as_int() < r.as_int());
        } else if (is_number(l) && is_number(r)) {
            double a = to_double(l), b = to_double(r);
            // NaN has no order, so all four operators answer false, which no single value of
            // `order` could express.
            if (std::isnan(a) || std::isnan(b)) return Value::boolean(false);
            order = (a > b) - (a < b);
        } else if (l.is_string() && r.is_string()) {
            int c = l.as_string().compare(r.as_string());
            order = (c > 0) - (c < 0);
        } else {
            fail(e.line, std::string("cannot compare ") + l.kind_noun() + " and " + r.kind_noun() +
                             " with '" + operator_text(e.binary_op) + "'");
        }
        switch (e.binary_op) {
        case BinaryOp::Less:
            return Value::boolean(order < 0);
        case BinaryOp::LessEqual:
            return Value::boolean(order <= 0);
        case BinaryOp::Greater:
            return Value::boolean(order > 0);
        default:
            return Value::boolean(order >= 0);
        }
    }

    Value bitwise(const Expr &e, const Value &l, const Value &r) {
        // Doubles are refused as well, even those holding whole numbers.
        if (!l.is_int() || !r.is_int()) operand_error(e, l, r);
        int64_t a = l.as_int(), b = r.as_int();
        switch (e.binary_op) {
        case BinaryOp::BitOr:
            return Value::integer(a | b);
        case BinaryOp::BitXor:
            return Value::integer(a ^ b);
        case BinaryOp::BitAnd:
            return Value::integer(a & b);
        default:
            break;
        }
        // Shifting a 64-bit value by a negative count or by 64 and more is undefined in C++, so
        // such counts are an error here.
        if (b < 0 || b > 63)
            fail(e.line, "shift count " + std::to_string(b) + " out of range (0 to 63)");
        if (e.binary_op == BinaryOp::ShiftLeft)
            return Value::integer(static_cast<int64_t>(static_cast<uint64_t>(a) << b));
        // The signed shift keeps the sign: -8 >> 1 gives -4.
        return Value::integer(a >> b);
    }

    // ---- calls ---------------------------------------------------------------

    Value eval_call(const Expr &e) {
        if (e.left->kind != ExprKind::Name) {
            // Evaluated only to name its kind in the message; an error inside the expression
            // itself is reported instead.
            Value callee = eval(*e.left);
            fail(e.line, std::string("cannot call ") + callee.kind_noun());
        }
        std::string_view name = e.left->text;
        // The order of lookups decides what a name means: variable, constant, script function,
        // built-in, module function. A variable therefore blocks the call of a function with the
        // same name instead of being skipped.
        if (const ulex_value *v = find_variable(name))
            fail(e.line, "cannot call " + quoted(name) + ": it is a variable holding " +
                             value_kind_noun(*v));
        if (find_constant(name)) fail(e.line, "cannot call " + quoted(name) + ": it is a constant");
        if (auto it = functions_.find(name); it != functions_.end())
            return call_script(*it->second, e);
        if (Builtin builtin = find_builtin(name)) {
            std::vector<Value> args = eval_args(e);
            try {
                return builtin(args);
            } catch (const BuiltinError &error) {
                // A BuiltinError is turned into a ScriptError here, where the line of the call is
                // known.
                fail(e.line, error.message);
            }
        }
        if (const Function *fn = find_function(name)) return call_module(*fn, e);
        fail(e.line, "unknown function " + quoted(name));
    }

    std::vector<Value> eval_args(const Expr &e) {
        std::vector<Value> args;
        args.reserve(e.args.size());
        for (const ExprPtr &a : e.args) args.push_back(eval(*a));
        return args;
    }

    Value call_script(const FunctionDef &fn, const Expr &e) {
        // A wrong count is refused before any argument is evaluated, so the arguments have no
        // effects in that case.
        if (e.args.size() != fn.params.size())
            fail(e.line, fn.name + "(): " +
                             count_misfit(fn.params.size(), fn.params.size(), e.args.size()));
        // Evaluated while frame_ is still the caller's, because the arguments name the caller's
        // variables.
        std::vector<Value> args = eval_args(e);
        // The stack grows downwards, so the distance used is the base minus the present address.
        auto used = static_cast<size_t>(stack_base_ -
                                        static_cast<const char *>(__builtin_frame_address(0)));
        // Both limits are needed: the count stops plain recursion, while deeply nested expressions
        // can use up the stack in far fewer calls.
        if (call_depth_ >= max_call_depth || used > stack_budget_)
            fail(e.line, "call depth limit exceeded in " + fn.name + "()");

        Frame frame;
        for (size_t i = 0; i < args.size(); ++i)
            declare_in(frame, fn.params[i], std::move(args[i]));
        Frame *caller = frame_;
        frame_ = &frame;
        ++call_depth_;
        // Runs on a thrown error too. Being declared after `frame`, it is destroyed first, so
        // frame_ never points at a frame that is already gone.
        struct Restore {
            Interpreter &in;
            Frame *caller;
            ~Restore() {
                in.frame_ = caller;
                --in.call_depth_;
            }
        } restore{*this, caller};
        if (run_statements(fn.body) == Flow::Return) {
            Value result = std::move(return_value_);
            // Leaves null behind so that the member does not hold on to the result after the call.
            return_value_ = Value();
            return result;
        }
        // A body that ends without a return statement gives null.
        return Value();
    }

    static void declare_in(Frame &frame, const std::string &name, Value value) {
        frame.scopes.back()[name] = std::move(value);
    }

    // A handler may write its by-reference arguments in any order; writing one
    // whose value holds another's place would free that place under it.
    void refuse_nested_places(const Function &fn, std::vector<ulex_value> &args,
                              const std::vector<std::vector<const ulex_value *>> &containers,
                              int line) {
        for (size_t inner = 0; inner < args.size(); ++inner)
            for (const ulex_value *container : containers[inner])
                for (uint32_t outer = 0; outer < args.size(); ++outer)
                    if (fn.arg_by_reference(outer) && args[outer].value.ref == container) {
                        // fail() throws past the release loop in call_module(), and `args` holds
                        // raw values without destructors, so the by-value ones are released here
                        // first.
                        for (uint32_t i = 0; i < args.size(); ++i)
                            if (!fn.arg_by_reference(i)) value_release(args[i]);
                        fail(line, fn.name + "(): argument " + std::to_string(inner + 1) +
                                       " lies inside argument " + std::to_string(outer + 1));
                    }
    }

    // A module function's by-reference arguments must name a variable or an
    // element; the handler gets a reference to that slot. The slots are made
    // first (variables and elements inserted as null), then looked up again,
    // so that making a later one cannot move an earlier one.
    Value call_module(const Function &fn, const Expr &e) {
        const auto argc = static_cast<uint32_t>(e.args.size());
        std::vector<Value> by_value(argc);
        std::vector<Place> places(argc);
        std::vector<std::vector<Value>> keys(argc);
        for (uint32_t i = 0; i < argc; ++i) {
            // All by-value arguments are evaluated before any by-reference place is prepared, so
            // in f(x, g()) with x by reference, g() runs first.
            if (!fn.arg_by_reference(i)) by_value[i] = eval(*e.args[i]);
        }
        for (uint32_t i = 0; i < argc; ++i) {
            if (!fn.arg_by_reference(i)) continue;
            if (!place_of(*e.args[i], places[i]) || places[i].append)
                fail(e.line,
                     fn.name + "(): argument " + std::to_string(i + 1) + " must be a variable");
            keys[i] = eval_keys(places[i]);
            ulex_value *slot = find_variable(places[i].name);
            if (!slot) {
                // A bare unknown name is created below so that the handler can fill it, but an
                // element of an unknown variable is an error.
                if (!keys[i].empty()) fail(e.line, "unknown name " + quoted(places[i].name));
                if (find_constant(places[i].name))
                    fail(e.line,
                         fn.name + "(): argument " + std::to_string(i + 1) + " must be a variable");
                // The new variable belongs to the innermost scope, so one created inside a block
                // disappears with that block.
                slot = declare(places[i].name, Value());
            }
            // The slot is not kept: this pass only creates what is missing, and the loop below
            // looks the slots up once they all exist.
            walk(slot, keys[i], true, e.line);
        }
        std::vector<ulex_value> args(argc);
        std::vector<std::vector<const ulex_value *>> containers(argc);
        for (uint32_t i = 0; i < argc; ++i) {
            if (fn.arg_by_reference(i)) {
                args[i].type_info = ULEX_TAG_REFERENCE;
                args[i].value.ref =
                    walk(find_variable(places[i].name), keys[i], true, e.line, &containers[i]);
            } else {
                // Ownership moves from by_value to the raw array, which is why these values are
                // released by hand after the call.
                args[i] = by_value[i].release();
            }
        }
        refuse_nested_places(fn, args, containers, e.line);
        // Empties stdio's buffer first, so that output the script has already printed comes before
        // anything the handler writes by another route.
        std::fflush(stdout);
        set_location(file_.c_str(), e.line);
        ulex_value result{};
        // The handler starts with a null result, so one that sets nothing yields null.
        ulex_set_null(&result);
        call_function(fn, args.data(), argc, result);
        for (uint32_t i = 0; i < argc; ++i) {
            // By-reference entries are skipped because they only point at slots that belong to the
            // script's variables.
            if (!fn.arg_by_reference(i)) value_release(args[i]);
        }
        return Value::adopt(result);
    }
};

} // namespace

int run(const Program &program, const std::string &file, const std::vector<std::string> &args,
        void (*end)()) {
    Interpreter interpreter(program, file);
    int status = interpreter.run(args);
    // Called after success, an error or an exit request alike, and while the interpreter still
    // exists: the global variables are released only when run() returns.
    end();
    return status;
}

} // namespace ulex::script

// The compiled form of a script: for each function a word array of
// instructions with a parallel table of source lines, and the side tables
// (literals, name sites, call sites) the instructions index.
#pragma once

#include "ast.hpp"
#include "builtins.hpp"

#include "loader.hpp"

#include <climits>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulex::script {

enum class Op : uint8_t {
#define OP(name, operand, then, effect, ...) name,
#include "opcodes.def"
};

// What an operand holds: operand A of an instruction word, or a further word.
enum class OperandKind : uint8_t {
    None,
    Int,
    Count,
    Slot,
    Literal,
    Name,
    Place,
    CallSite,
    Target,
    Callable
};

// Whether the compiler tells an operation what becomes of its result: a
// value (Then) or a module call's result (CallResult).
enum class ThenKind : uint8_t { No, Value, Statement };

// A stack effect that the emit site gives.
inline constexpr int8_t varies = INT8_MIN;

struct WordInfo {
    OperandKind kind = OperandKind::None;
    const char *label = nullptr; // printed before the word's value
};

struct OpInfo {
    const char *name;
    OperandKind operand;
    ThenKind then;
    int8_t effect;
    WordInfo further[4];
    uint8_t words; // further words after the instruction word
};

constexpr uint8_t count_words(const WordInfo (&further)[4]) {
    uint8_t n = 0;
    while (n < 4 && further[n].kind != OperandKind::None) ++n;
    return n;
}

namespace op_rows {
using enum OperandKind;
using enum ThenKind;
inline constexpr OpInfo table[] = {
#define OP(name, operand, then, effect, ...)                                                       \
    {#name, operand, then, effect, {__VA_ARGS__}, count_words({__VA_ARGS__})},
#include "opcodes.def"
};
} // namespace op_rows

constexpr const OpInfo &info(Op op) { return op_rows::table[static_cast<size_t>(op)]; }
// The words an instruction of `op` takes, its own included.
constexpr uint32_t width(Op op) { return 1u + info(op).words; }

// ---- the instruction word -----------------------------------------------------
// The operation in the low 8 bits, operand A in the upper 24. An operation
// told what becomes of its result (its row's `then` is not No) keeps A's top
// two bits for that, and A has 22 bits. Only these functions take a word apart
// or put one together.
inline constexpr uint32_t op_bits = 8;
inline constexpr uint32_t operand_max = (uint32_t{1} << 24) - 1;
inline constexpr int64_t int_operand_min = -(int64_t{1} << 23);
inline constexpr int64_t int_operand_max = (int64_t{1} << 23) - 1;
inline constexpr uint32_t then_shift = 30;
inline constexpr uint32_t then_operand_max = (uint32_t{1} << 22) - 1;
inline constexpr int64_t then_int_min = -(int64_t{1} << 21);
inline constexpr int64_t then_int_max = (int64_t{1} << 21) - 1;

constexpr uint32_t encode(Op op, uint32_t a) { return static_cast<uint32_t>(op) | (a << op_bits); }
constexpr Op op_of(uint32_t word) { return static_cast<Op>(word & 0xFFu); }
constexpr uint32_t operand(uint32_t word) { return word >> op_bits; }
constexpr int32_t signed_operand(uint32_t word) { return static_cast<int32_t>(word) >> op_bits; }
// The word with operand A replaced (a jump's target, once known).
constexpr uint32_t with_operand(uint32_t word, uint32_t a) { return encode(op_of(word), a); }

// What becomes of a value an operation makes, in the top two bits of its
// word, as the compiler chose it from the instruction it emitted next: the
// value is pushed, or that next instruction (a conditional jump, or a store
// to a variable) is done at once with it, with no push and no second
// dispatch. A jump sets the word's top bit, so that one sign test tells a
// jump from the rest.
enum class Then : uint32_t { Push, Store, JumpIfFalse, JumpIfTrue };
// A module call's result, in the same bits: dropped when the call is a
// statement, with no Pop after it.
enum class CallResult : uint32_t { Pushed, Dropped };

constexpr uint32_t with_then(uint32_t word, Then then) {
    return word | (static_cast<uint32_t>(then) << then_shift);
}
constexpr uint32_t with_result(uint32_t word, CallResult result) {
    return word | (static_cast<uint32_t>(result) << then_shift);
}
constexpr Then then_of(uint32_t word) { return static_cast<Then>(word >> then_shift); }
constexpr CallResult result_of(uint32_t word) {
    return static_cast<CallResult>(word >> then_shift);
}
constexpr bool then_jumps(uint32_t word) { return static_cast<int32_t>(word) < 0; }
// Of a word that then_jumps: whether the jump is taken on true.
constexpr bool then_jumps_if_true(uint32_t word) {
    return (word & (uint32_t{1} << then_shift)) != 0;
}
// Of a word that does not jump: whether a store takes the value.
constexpr bool then_stores(uint32_t word) { return (word & (uint32_t{1} << then_shift)) != 0; }
static_assert(then_jumps(with_then(0, Then::JumpIfFalse)) &&
              !then_jumps_if_true(with_then(0, Then::JumpIfFalse)) &&
              then_jumps_if_true(with_then(0, Then::JumpIfTrue)) &&
              !then_jumps(with_then(0, Then::Store)) && then_stores(with_then(0, Then::Store)) &&
              !then_stores(0) &&
              result_of(with_result(0, CallResult::Dropped)) == CallResult::Dropped);
constexpr uint32_t then_operand(uint32_t word) { return (word >> op_bits) & then_operand_max; }
constexpr int32_t then_signed_operand(uint32_t word) {
    return static_cast<int32_t>(word << 2) >> 10;
}
// An Int further word's value.
constexpr int32_t signed_word(uint32_t word) { return static_cast<int32_t>(word); }

// A binary operator's fused forms lie at one offset from its plain form, in
// the order of tokens.def, so the compiler and the machine reach any form
// from Op::Add by the operator's number.
constexpr Op binary_form(Op family, BinaryOp op) {
    return static_cast<Op>(static_cast<uint32_t>(family) + static_cast<uint32_t>(op));
}
#define BINARY(op, token, precedence)                                                              \
    static_assert(binary_form(Op::Add, BinaryOp::op) == Op::op &&                                  \
                  binary_form(Op::AddLocals, BinaryOp::op) == Op::op##Locals &&                    \
                  binary_form(Op::AddConst, BinaryOp::op) == Op::op##Const);
#include "tokens.def"

inline constexpr uint32_t no_slot = ~uint32_t{0};

// A name as messages show it: 'name'.
inline std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// The error that stops a script, at a source line, unless a try catches it:
// `value` is what throw() threw (null for any other error); a stop signal
// is not catchable.
struct ScriptError {
    int line;
    std::string message;
    Value value{};
    bool catchable = true;
};

// A name read or assigned: the variable slots it may mean, innermost first
// (usually one, or none), the top-level variable it means when none holds a
// value (a function's; the top level's own are among its slots), and the
// module constant last found for it.
struct NameSite {
    std::string name;
    std::vector<uint32_t> slots;
    uint32_t global = no_slot;
    uint64_t generation = ~uint64_t{0};
    const ulex_value *constant = nullptr;
};

// An assignment through keys: the variable, how many keys, a[] = v, and
// a[k] op= v (the value then lies above the keys).
struct PlaceSite {
    uint32_t name_site;
    uint32_t keys;
    bool append;
    bool compound = false;
    // The slot the variable surely is when it holds a value (no_slot when
    // that is not known), for a write that goes straight to it.
    uint32_t direct = no_slot;
    bool direct_global = false; // `direct` is a top-level slot, seen from a function
};

// A by-reference argument of a call.
struct RefArg {
    uint32_t position;           // argument index
    bool is_place = false;       // a variable or an element, not another expression
    uint32_t name_site = 0;      // the variable it starts at
    uint32_t keys = 0;           // keys after the variable
    uint32_t declare = no_slot;  // the slot made when no variable has the name
    bool declare_global = false; // `declare` is a top-level slot, seen from a function
};

// A call site has a cache line of its own: a call's reads of it touch no other.
struct alignas(64) CallSite {
    enum class Target : uint8_t { ScriptFn, BuiltinFn, ModuleFn, Unknown };
    uint32_t name_site;
    uint32_t argc;
    int line = 0;          // the call's source line, where the module call is located
    uint32_t ref_keys = 0; // keys of all by-reference arguments, on the stack above the arguments
    Target target = Target::Unknown;
    bool quiet = false;    // no variable may shadow the name and the arguments fit
    uint32_t function = 0; // script function index
    const Function *module = nullptr;
    const BuiltinRow *builtin = nullptr;
    // The binding generation at which the name last passed its checks: a
    // quiet site skips them until a registration changes the bindings.
    uint64_t checked = ~uint64_t{0};
    uint32_t first_ref = 0; // the by-reference positions, in order: refs[first_ref...]
    uint32_t ref_count = 0;
};
static_assert(sizeof(CallSite) == 64);

struct FunctionCode {
    std::string name; // an anonymous function's: "anonymous function (FILE:LINE)"
    uint32_t params = 0;
    std::vector<bool> reference;          // per parameter: passed by reference
    std::vector<std::string> param_names; // for errors that name a parameter
    uint32_t slots = 0;                   // variables and hidden loop state
    uint32_t max_stack = 0;               // operand stack above the slots
    std::vector<uint32_t> code;
    std::vector<int> lines; // per word: the source line it reports
};

// Whether a callee takes argument i by reference: by a script function's &
// parameters (`params`), or a built-in's or a module function's own record.
inline bool takes_by_reference(CallSite::Target target, const std::vector<bool> *params,
                               const BuiltinRow *builtin, const Function *module, uint32_t i) {
    switch (target) {
    case CallSite::Target::ScriptFn:
        return i < params->size() && (*params)[i];
    case CallSite::Target::BuiltinFn:
        return builtin->arg_by_reference(i);
    case CallSite::Target::ModuleFn:
        return module->arg_by_reference(i);
    default:
        return false;
    }
}

// What a function value calls, and how dump() and messages show it.
struct Callable {
    CallSite::Target target = CallSite::Target::Unknown;
    uint32_t function = 0; // script function index
    uint32_t params = 0;   // a script function's
    const BuiltinRow *builtin = nullptr;
    const Function *module = nullptr;
    std::string label;       // NAME, or "anonymous, FILE:LINE"
    std::string name;        // NAME, or "anonymous function (FILE:LINE)": a message's subject
    uint32_t captures = 0;   // values a function value of it holds, copied after the parameters
    bool references = false; // some argument goes by reference

    // Whether a call passes argument i by reference.
    bool by_reference(const std::vector<FunctionCode> &functions, uint32_t i) const {
        return takes_by_reference(target, &functions[function].reference, builtin, module, i);
    }
};

struct CompiledProgram {
    std::vector<FunctionCode> functions; // [0] is the top level
    uint32_t globals = 0;                // the top level's first slots: its variables and constants
    std::vector<ulex_value> literals;    // strings and doubles, made once
    std::vector<NameSite> names;
    std::vector<PlaceSite> places;
    std::vector<CallSite> calls;
    std::vector<RefArg> refs;       // every call's by-reference arguments, one call's together
    std::deque<Callable> callables; // what function values call; each keeps its place

    std::span<const RefArg> refs_of(const CallSite &site) const {
        return {refs.data() + site.first_ref, site.ref_count};
    }

    CompiledProgram() = default;
    CompiledProgram(const CompiledProgram &) = delete;
    CompiledProgram &operator=(const CompiledProgram &) = delete;
    ~CompiledProgram();
};

} // namespace ulex::script

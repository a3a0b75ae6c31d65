// The compiled form of a script: for each function a word array of
// instructions with a parallel table of source lines, and the side tables
// (literals, name sites, call sites) the instructions index.
#pragma once

#include "ast.hpp"
#include "builtins.hpp"

#include "loader.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ulex::script {

// An instruction word is the operation in the low 8 bits and an operand A in
// the upper 24; some operations read further words. opcodes.def lists them.
enum class Op : uint8_t {
#define OP(name, words, operand, then) name,
#include "opcodes.def"
};

// What an operation's operand A holds, for the disassembler.
enum class OperandKind : uint8_t { None, Int, Slot, Literal, Name, Place, Call, Target };

// Whether the compiler tells an operation what becomes of its result.
enum class ThenKind : uint8_t { No, Value, Call };

struct OpInfo {
    const char *name;
    uint8_t words; // further words after the instruction word
    OperandKind operand;
    ThenKind then;
};

inline constexpr OpInfo op_table[] = {
#define OP(name, words, operand, then) {#name, words, OperandKind::operand, ThenKind::then},
#include "opcodes.def"
};

constexpr const OpInfo &info(Op op) { return op_table[static_cast<size_t>(op)]; }
// The words an instruction of `op` takes, its own included.
constexpr uint32_t width(Op op) { return 1u + info(op).words; }

// What becomes of a value an operation makes, in the top two bits of its
// word, as the compiler chose it from the instruction it emitted next: the
// value is pushed, or that next instruction (a conditional jump, or a store
// to a variable) is done at once with it, with no push and no second
// dispatch. For a module call, Drop: the call is a statement, with no Pop
// after it. The operand A of such an operation has 22 bits. A jump sets the
// word's top bit, so that one sign test tells a jump from the rest.
enum class Then : uint32_t { Push, Store, JumpIfFalse, JumpIfTrue, Drop = 1 };
inline constexpr uint32_t then_shift = 30;
inline constexpr uint32_t then_operand_max = (uint32_t{1} << 22) - 1;
constexpr Then then_of(uint32_t word) { return static_cast<Then>(word >> then_shift); }
constexpr bool then_jumps(uint32_t word) { return static_cast<int32_t>(word) < 0; }
// Of a word that then_jumps: whether the jump is taken on true.
constexpr bool then_jumps_if_true(uint32_t word) {
    return (word & (uint32_t{1} << then_shift)) != 0;
}
// Of a word that does not jump: whether a store takes the value.
constexpr bool then_stores(uint32_t word) { return (word & (uint32_t{1} << then_shift)) != 0; }
static_assert(then_jumps(static_cast<uint32_t>(Then::JumpIfFalse) << then_shift) &&
              !then_jumps_if_true(static_cast<uint32_t>(Then::JumpIfFalse) << then_shift) &&
              then_jumps_if_true(static_cast<uint32_t>(Then::JumpIfTrue) << then_shift) &&
              !then_jumps(static_cast<uint32_t>(Then::Store) << then_shift) &&
              then_stores(static_cast<uint32_t>(Then::Store) << then_shift) && !then_stores(0));
constexpr uint32_t then_operand(uint32_t word) { return (word >> 8) & then_operand_max; }
constexpr int32_t then_signed_operand(uint32_t word) {
    return static_cast<int32_t>(word << 2) >> 10;
}

// A binary operator's fused forms lie at one offset from its plain form, in
// the order of tokens.def, so the compiler and the machine reach any form
// from Op::Add by the operator's number.
constexpr Op binary_form(Op family, BinaryOp op) {
    return static_cast<Op>(static_cast<uint32_t>(family) + static_cast<uint32_t>(op));
}
#define BINARY(op, token, precedence)                                                              \
    static_assert(binary_form(Op::Add, BinaryOp::op) == Op::op &&                                  \
                  binary_form(Op::AddLocals, BinaryOp::op) == Op::op##Locals &&                    \
                  binary_form(Op::AddSmall, BinaryOp::op) == Op::op##Small);
#include "tokens.def"

inline constexpr uint32_t no_slot = ~uint32_t{0};

// A name as messages show it: 'name'.
inline std::string quoted(std::string_view name) { return "'" + std::string(name) + "'"; }

// The error that stops a script, at a source line.
struct ScriptError {
    int line;
    std::string message;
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

// A call reads only the fields on the first cache line.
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

struct FunctionCode {
    std::string name;
    uint32_t params = 0;
    std::vector<std::string> param_names; // for errors that name a parameter
    uint32_t slots = 0;                   // variables and hidden loop state
    uint32_t max_stack = 0;               // operand stack above the slots
    std::vector<uint32_t> code;
    std::vector<int> lines; // per word: the source line it reports
};

struct CompiledProgram {
    std::vector<FunctionCode> functions; // [0] is the top level
    uint32_t globals = 0;                // the top level's first slots: its variables and constants
    std::vector<ulex_value> literals;    // strings and doubles, made once
    std::vector<NameSite> names;
    std::vector<PlaceSite> places;
    std::vector<CallSite> calls;
    std::vector<RefArg> refs; // every call's by-reference arguments, one call's together

    std::span<const RefArg> refs_of(const CallSite &site) const {
        return {refs.data() + site.first_ref, site.ref_count};
    }

    CompiledProgram() = default;
    CompiledProgram(const CompiledProgram &) = delete;
    CompiledProgram &operator=(const CompiledProgram &) = delete;
    ~CompiledProgram();
};

} // namespace ulex::script

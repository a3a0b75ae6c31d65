// The compiled form of a script: for each function a word array of
// instructions with a parallel table of source lines, and the side tables
// (literals, name sites, call sites) the instructions index.
#pragma once

#include "ast.hpp"
#include "builtins.hpp"

#include "loader.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ulex::script {

// An instruction word is the operation in the low 8 bits and an operand A in
// the upper 24; some operations read a second word. The comment gives A, the
// further words, and what the operation takes from the stack and leaves there.
enum class Op : uint8_t {
    Null,        // -> null
    True,        // -> true
    False,       // -> false
    Int,         // A: a signed 24-bit integer -> it
    Literal,     // A: literal index -> a copy of it
    Pop,         // v ->
    GetLocal,    // A: slot, +name site -> the variable's value
    GetGlobal,   // A: top-level slot, +name site -> the variable's value (in a function)
    GetRef,      // A: slot of a & parameter -> the value it refers to
    GetName,     // A: name site -> the constant's value (or an error)
    Declare,     // A: slot; v -> (let: the slot takes v)
    SetLocal,    // A: slot, +name site; v -> (assignment to a variable)
    SetGlobal,   // A: top-level slot, +name site; v -> (assignment in a function)
    SetRef,      // A: slot of a & parameter; v -> (assignment through it)
    SetName,     // A: name site; v -> (assignment to a name without a variable: an error)
    AppendText,  // A: name site; v -> (variable ..= v: a string held only there grows in place)
    GetIndex,    // A: place site; keys... -> keys... element (the read of a[k] op= v)
    SetIndex,    // A: place site; v keys... -> (a[k]... = v, a[] = v); keys... v -> for op=
    Clear,       // A: first slot, +count (a block ends: its variables go)
    Jump,        // A: target
    JumpIfFalse, // A: target; v ->
    JumpIfTrue,  // A: target; v ->
    Loop,        // A: target (a loop's back edge: polls for an interrupt)
    Not,         // v -> bool
    Truth,       // v -> bool
    Negate,      // v -> -v
    BitNot,      // v -> ~v
#define BINARY(op, token, precedence) op,
#include "tokens.def"
// +slot, +name site, +slot, +name site -> variable op variable
#define BINARY(op, token, precedence) op##Locals,
#include "tokens.def"
// +slot, +name site, +signed integer -> variable op integer
#define BINARY(op, token, precedence) op##Small,
#include "tokens.def"
    AddInt,      // A: a signed 24-bit integer; v -> v + it
    Index,       // subject key -> element
    IndexLocal,  // A: slot, +name site; key -> element of the variable
    IndexGlobal, // A: top-level slot, +name site; key -> element of the variable (in a function)
    // A: slot or top-level slot, +name site, +key's slot, +key's name site -> element
    IndexLocalByLocal,
    IndexGlobalByLocal,
    NewArray,    // -> []
    AppendItem,  // array v -> array
    SetItem,     // array key v -> array
    ForStart,    // A: first of two hidden slots; subject ->
    ForNext,     // A: hidden slots, +exit target, +key slot or ~0, +value slot
    CallValue,   // callee -> (always an error: only names can be called)
    Callee,      // A: call site (checks the name before the arguments run)
    CallScript,  // A: call site; args... keys... -> result
    CallBuiltin, // A: call site; args... keys... -> result
    CallModule,  // A: call site; args... keys... -> result
    Place,       // A: call site, +by-reference ordinal; (keys on the stack) -> same
    Return,      // v ->
    ReturnNull,
};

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
    std::vector<RefArg> refs; // the by-reference positions, in order
};

struct FunctionCode {
    std::string name;
    uint32_t params = 0;
    uint32_t slots = 0;     // variables and hidden loop state
    uint32_t max_stack = 0; // operand stack above the slots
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

    CompiledProgram() = default;
    CompiledProgram(const CompiledProgram &) = delete;
    CompiledProgram &operator=(const CompiledProgram &) = delete;
    ~CompiledProgram();
};

} // namespace ulex::script

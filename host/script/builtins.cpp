// The built-in table: one row per built-in, with its argument counts and
// by-reference positions. The call site checks the count against the row;
// the routines, in the builtin_*.cpp files by family, check the kinds.
#include "builtins.hpp"

#include "builtin_routines.hpp"

namespace ulex::script {
namespace {

// As max_args this lifts the upper limit in takes(), so 255 cannot serve as a real maximum.
constexpr uint8_t any = BuiltinRow::any;
// A bit mask, not an index: argument 1 by reference would be 2, and both would be 3.
constexpr uint32_t first = 1; // argument 0 by reference

// The columns follow BuiltinRow: name, fewest arguments, most arguments, by-reference mask,
// routine. For sort, takes() accepts 1 or 2 arguments and refuses 0 or 3, and only argument 0
// arrives as a reference. Lowering a minimum needs a look at the routine, since some index args[0]
// unchecked. A new name also reaches existing scripts: the compiler refuses a script function that
// shares it, and binds a call to the built-in before a module function.
constexpr BuiltinRow builtins[] = {
    // values
    {"print", 0, any, 0, builtin_print},
    {"dump", 1, 1, 0, builtin_dump},
    {"str", 1, 1, 0, builtin_str},
    {"int", 1, 1, 0, builtin_int},
    {"len", 1, 1, 0, builtin_len},
    {"chr", 1, 1, 0, builtin_chr},
    {"ord", 1, 1, 0, builtin_ord},
    {"cells", 1, 1, 0, builtin_cells},
    {"defined", 1, 1, 0, builtin_defined},
    {"kind", 1, 1, 0, builtin_kind},
    {"throw", 0, 1, 0, builtin_throw},
    {"exit", 0, 1, 0, builtin_exit},
    // text
    {"format", 1, any, 0, builtin_format},
    {"substr", 2, 3, 0, builtin_substr},
    {"find", 2, 3, 0, builtin_find},
    {"rfind", 2, 3, 0, builtin_rfind},
    {"starts_with", 2, 2, 0, builtin_starts_with},
    {"ends_with", 2, 2, 0, builtin_ends_with},
    {"replace", 3, 3, 0, builtin_replace},
    {"split", 1, 2, 0, builtin_split},
    {"join", 2, 2, 0, builtin_join},
    {"upper", 1, 1, 0, builtin_upper},
    {"lower", 1, 1, 0, builtin_lower},
    {"trim", 1, 1, 0, builtin_trim},
    {"repeat", 2, 2, 0, builtin_repeat},
    {"chars", 1, 1, 0, builtin_chars},
    {"width", 1, 1, 0, builtin_width},
    {"clip", 2, 2, 0, builtin_clip},
    // arrays
    {"keys", 1, 1, 0, builtin_keys},
    {"values", 1, 1, 0, builtin_values},
    {"has", 2, 2, 0, builtin_has},
    {"slice", 2, 3, 0, builtin_slice},
    {"remove", 2, 2, first, builtin_remove},
    {"pop", 1, 1, first, builtin_pop},
    {"sort", 1, 2, first, builtin_sort},
    {"reverse", 1, 1, first, builtin_reverse},
    // numbers
    {"abs", 1, 1, 0, builtin_abs},
    {"min", 1, any, 0, builtin_min},
    {"max", 1, any, 0, builtin_max},
    {"floor", 1, 1, 0, builtin_floor},
    {"ceil", 1, 1, 0, builtin_ceil},
    {"sqrt", 1, 1, 0, builtin_sqrt},
    {"random", 2, 2, 0, builtin_random},
    {"seed", 1, 1, 0, builtin_seed},
    {"range", 1, 3, 0, builtin_range},
    // time
    {"clock", 0, 0, 0, builtin_clock},
    {"time", 0, 0, 0, builtin_time},
    {"date", 1, 2, 0, builtin_date},
    // input and output
    {"eprint", 0, any, 0, builtin_eprint},
    {"read_file", 1, 1, 0, builtin_read_file},
    {"read_lines", 1, 1, 0, builtin_read_lines},
    {"write_file", 2, 2, 0, builtin_write_file},
    {"getenv", 1, 1, 0, builtin_getenv},
    // files as handles
    {"open", 2, 2, 0, builtin_open},
    {"read", 2, 2, 0, builtin_read},
    {"read_line", 0, 1, 0, builtin_read_line},
    {"write", 2, 2, 0, builtin_write},
    {"seek", 2, 3, 0, builtin_seek},
    {"tell", 1, 1, 0, builtin_tell},
    {"flush", 1, 1, 0, builtin_flush},
    {"close", 1, 1, 0, builtin_close},
    // directories and paths
    {"list_dir", 1, 1, 0, builtin_list_dir},
    {"stat", 1, 1, 0, builtin_stat},
    {"exists", 1, 1, 0, builtin_exists},
    {"mkdir", 1, 1, 0, builtin_mkdir},
    {"remove_file", 1, 1, 0, builtin_remove_file},
    {"rename", 2, 2, 0, builtin_rename},
    {"cwd", 0, 0, 0, builtin_cwd},
    // processes
    {"getpid", 0, 0, 0, builtin_getpid},
    {"kill", 2, 2, 0, builtin_kill},
    {"run", 1, 2, 0, builtin_run},
    // the system
    {"reopen_input", 1, 1, 0, builtin_reopen_input},
    {"setenv", 2, 2, 0, builtin_setenv},
    {"unsetenv", 1, 1, 0, builtin_unsetenv},
    {"system", 0, 0, 0, builtin_system},
    {"sleep", 1, 1, 0, builtin_sleep},
    {"last_error", 0, 0, 0, builtin_last_error},
};

} // namespace

// By name only when a script is compiled: a call site keeps its row.
const BuiltinRow *find_builtin(std::string_view name) {
    // The row must be taken by reference: the address returned has to point into the static table,
    // where it stays valid for the call sites and function values that keep it. A by-value loop
    // variable would leave them a dangling pointer.
    for (const BuiltinRow &row : builtins) {
        // The whole name must match, so "read" does not find read_line. The first match wins,
        // which makes a second row of the same name unreachable.
        if (row.name == name) return &row;
    }
    // Null is an ordinary answer: the compiler's bind then tries the module functions, and
    // define_functions takes it as leave to use the name.
    return nullptr;
}

// The span views the table itself, so nothing is copied and its rows are the same objects
// find_builtin points to.
std::span<const BuiltinRow> builtin_rows() { return builtins; }

} // namespace ulex::script

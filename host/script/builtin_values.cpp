// The value built-ins: print, dump, str, int, len, chr, ord, cells, defined,
// kind, and exit, which ends the script.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "constants.hpp"
#include "convert.hpp"
#include "kinds.hpp"
#include "script_output.hpp"

#include <string>

namespace ulex::script {

// The texts are joined with nothing between them and written in one call. With no arguments `line`
// stays empty and is still written.
Value builtin_print(Args args) {
    std::string line;
    for (const ulex_value &v : args) line += value_text(v);
    write_output_line(line);
    return Value();
}

Value builtin_dump(Args args) {
    // Reading args[0] without a size check rests on this built-in's table row, whose minimum is
    // one argument. The other routines here that index args unconditionally need the same.
    write_output_line(value_dump(args[0]));
    return Value();
}

Value builtin_str(Args args) {
    Value text;
    value_set_text(text.raw(), args[0]);
    return text;
}

Value builtin_int(Args args) { return Value::integer(value_to_integer(args[0])); }

Value builtin_len(Args args) {
    if (args[0].type_info == ULEX_TAG_STRING)
        return Value::integer(static_cast<int64_t>(value_string(args[0]).size()));
    if (args[0].type_info == ULEX_TAG_ARRAY)
        return Value::integer(static_cast<int64_t>(array_count(args[0].value.arr)));
    // No return follows, so this relies on wrong_kind not coming back.
    wrong_kind(args, 0, "a string or an array");
}

Value builtin_chr(Args args) {
    int64_t n = int_arg(args, 0);
    // Checked before the narrowing below, which would otherwise turn 256 into byte 0.
    if (n < 0 || n > 255)
        misfit("expects a byte value from 0 to 255, " + std::to_string(n) + " given");
    char byte = static_cast<char>(n);
    // The explicit length of 1 makes chr(0) a string holding one zero byte, not an empty one.
    return Value::string(std::string_view(&byte, 1));
}

Value builtin_ord(Args args) {
    std::string_view s = string_arg(args, 0);
    if (s.empty()) misfit("expects a non-empty string, empty string given");
    // Where char is signed, byte 0xE9 would read as -23 without this cast; with it the result is
    // 233, and chr(233) gives the byte back.
    return Value::integer(static_cast<unsigned char>(s[0]));
}

// A cell string: each integer's low 32 bits as four bytes, least significant first.
Value builtin_cells(Args args) {
    if (args[0].type_info != ULEX_TAG_ARRAY) wrong_kind(args, 0, "an array of integers");
    const ulex_array *a = args[0].value.arr;
    std::string bytes;
    bytes.reserve(array_count(a) * 4);
    for (const ArrayEntry &e : array_entries(a)) {
        // Checked while walking: the first element of another kind ends the call, and the bytes
        // gathered so far are dropped.
        if (e.value->type_info != ULEX_TAG_LONG)
            misfit(std::string("expects an array of integers, ") + value_kind_noun(*e.value) +
                   " element given");
        // Higher bits are discarded without a warning: -1 gives FF FF FF FF, and 4294967297 gives
        // 01 00 00 00, the same as 1.
        auto cell = static_cast<uint32_t>(e.value->value.lval);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((cell >> shift) & 0xFF);
    }
    return Value::string(bytes);
}

Value builtin_defined(Args args) {
    if (args[0].type_info != ULEX_TAG_STRING) wrong_kind(args, 0, "a constant name as a string");
    return Value::boolean(find_constant(value_string(args[0])) != nullptr);
}

Value builtin_kind(Args args) { return Value::string(value_kind_name(args[0])); }

// The value goes to the nearest catch; uncaught, its text is the error's.
Value builtin_throw(Args args) {
    if (args.empty()) throw BuiltinError{"throw(): expects the value to throw, none given", {}};
    // The arguments are the machine's own stack entries, so the error carries its own copy of the
    // value.
    throw BuiltinError{value_text(args[0]), Value::copy_of(args[0])};
}

Value builtin_exit(Args args) {
    if (args.empty()) throw ExitRequest{0};
    // Masking keeps the status in 0 to 255: 256 ends the script with 0, and -1 with 255.
    throw ExitRequest{static_cast<int>(int_arg(args, 0) & 0xFF)};
}

} // namespace ulex::script

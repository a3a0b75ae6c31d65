// The built-in functions. Each checks its own arguments and reports a misfit
// as "NAME(): what it expects, what it was given", in the engine's words.
#include "builtins.hpp"

#include "constants.hpp"
#include "convert.hpp"
#include "diagnostics.hpp"
#include "kinds.hpp"
#include "misfits.hpp"

#include <cstdio>
#include <string>

namespace ulex::script {
namespace {

void expect_count(const Args args, const char *name, size_t count) {
    if (args.size() == count) return;
    throw BuiltinError{std::string(name) + "(): " + count_misfit(count, count, args.size())};
}

[[noreturn]] void wrong_kind(const char *name, const char *expected, const ulex_value &given) {
    throw BuiltinError{std::string(name) + "(): " + kind_misfit(1, expected, given)};
}

void write_line(const std::string &text) {
    // Diagnostics held while the terminal was in a full-screen mode come first.
    check_held_diagnostics();
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    // Diagnostics go out unbuffered; flushing keeps script output in order with them.
    std::fflush(stdout);
}

Value print(Args args) {
    std::string line;
    for (const ulex_value &v : args) line += value_text(v);
    write_line(line);
    return Value();
}

Value dump(Args args) {
    expect_count(args, "dump", 1);
    write_line(value_dump(args[0]));
    return Value();
}

Value str(Args args) {
    expect_count(args, "str", 1);
    Value text;
    value_set_text(text.raw(), args[0]);
    return text;
}

Value to_int(Args args) {
    expect_count(args, "int", 1);
    return Value::integer(value_to_integer(args[0]));
}

Value len(Args args) {
    expect_count(args, "len", 1);
    if (args[0].type_info == ULEX_TAG_STRING)
        return Value::integer(static_cast<int64_t>(value_string(args[0]).size()));
    if (args[0].type_info == ULEX_TAG_ARRAY)
        return Value::integer(static_cast<int64_t>(array_count(args[0].value.arr)));
    wrong_kind("len", "a string or an array", args[0]);
}

Value chr(Args args) {
    expect_count(args, "chr", 1);
    if (args[0].type_info != ULEX_TAG_LONG) wrong_kind("chr", "an integer", args[0]);
    int64_t n = args[0].value.lval;
    if (n < 0 || n > 255)
        throw BuiltinError{"chr(): expects a byte value from 0 to 255, " + std::to_string(n) +
                           " given"};
    char byte = static_cast<char>(n);
    return Value::string(std::string_view(&byte, 1));
}

Value ord(Args args) {
    expect_count(args, "ord", 1);
    if (args[0].type_info != ULEX_TAG_STRING) wrong_kind("ord", "a string", args[0]);
    std::string_view s = value_string(args[0]);
    if (s.empty()) throw BuiltinError{"ord(): expects a non-empty string, empty string given"};
    return Value::integer(static_cast<unsigned char>(s[0]));
}

// A cell string: each integer's low 32 bits as four bytes, least significant first.
Value cells(Args args) {
    expect_count(args, "cells", 1);
    if (args[0].type_info != ULEX_TAG_ARRAY) wrong_kind("cells", "an array of integers", args[0]);
    std::string bytes;
    for (const ArrayEntry &e : array_entries(args[0].value.arr)) {
        if (e.value->type_info != ULEX_TAG_LONG)
            throw BuiltinError{std::string("cells(): expects an array of integers, ") +
                               value_kind_noun(*e.value) + " element given"};
        auto cell = static_cast<uint32_t>(e.value->value.lval);
        for (int shift = 0; shift < 32; shift += 8)
            bytes += static_cast<char>((cell >> shift) & 0xFF);
    }
    return Value::string(bytes);
}

Value defined(Args args) {
    expect_count(args, "defined", 1);
    if (args[0].type_info != ULEX_TAG_STRING)
        wrong_kind("defined", "a constant name as a string", args[0]);
    return Value::boolean(find_constant(value_string(args[0])) != nullptr);
}

Value kind(Args args) {
    expect_count(args, "kind", 1);
    return Value::string(value_kind_name(args[0]));
}

Value exit_script(Args args) {
    if (args.empty()) throw ExitRequest{0};
    expect_count(args, "exit", 1);
    if (args[0].type_info != ULEX_TAG_LONG) wrong_kind("exit", "an integer", args[0]);
    throw ExitRequest{static_cast<int>(args[0].value.lval & 0xFF)};
}

constexpr uint8_t any = BuiltinRow::any;

constexpr BuiltinRow builtins[] = {
    {"print", 0, any, 0, print}, {"dump", 1, 1, 0, dump},        {"str", 1, 1, 0, str},
    {"int", 1, 1, 0, to_int},    {"len", 1, 1, 0, len},          {"chr", 1, 1, 0, chr},
    {"ord", 1, 1, 0, ord},       {"cells", 1, 1, 0, cells},      {"defined", 1, 1, 0, defined},
    {"kind", 1, 1, 0, kind},     {"exit", 0, 1, 0, exit_script},
};

} // namespace

const BuiltinRow *find_builtin(std::string_view name) {
    for (const BuiltinRow &row : builtins) {
        if (row.name == name) return &row;
    }
    return nullptr;
}

} // namespace ulex::script

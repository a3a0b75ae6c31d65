// The input and output built-ins: standard error, lines of standard input,
// whole files, and the environment. A file that cannot be read or written
// gives false and a warning that names it and the system's reason.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "code.hpp"
#include "diagnostics.hpp"
#include "whole_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace ulex::script {
namespace {

struct FileCloser {
    void operator()(std::FILE *f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

[[noreturn]] void file_failure(const char *doing, const std::string &path, int error) {
    throw BuiltinWarning{std::string("cannot ") + doing + " " + quoted(path) + ": " +
                             std::strerror(error),
                         Value::boolean(false)};
}

// The whole file, bounded as a result is, or the warning.
std::string file_bytes(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    std::string bytes, error;
    if (!read_whole_file(path, max_result_length, bytes, error))
        throw BuiltinWarning{"cannot read " + quoted(path) + ": " + error, Value::boolean(false)};
    return bytes;
}

} // namespace

Value builtin_eprint(Args args) {
    std::string line;
    for (const ulex_value &v : args) line += value_text(v);
    line += '\n';
    // Held diagnostics and standard output first, so that what the script wrote stays in order.
    check_held_diagnostics();
    std::fflush(stdout);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return Value();
}

Value builtin_read_line(Args) {
    std::string line;
    std::FILE *in = stdin;
    flockfile(in);
    int c;
    while ((c = getc_unlocked(in)) != EOF && c != '\n') {
        line += static_cast<char>(c);
        if (line.size() > max_result_length) {
            funlockfile(in);
            misfit("cannot read a line longer than " + std::to_string(max_result_length) +
                   " bytes");
        }
    }
    funlockfile(in);
    if (c == EOF && line.empty()) return Value();
    return Value::string(line);
}

Value builtin_read_file(Args args) { return Value::string(file_bytes(args)); }

Value builtin_read_lines(Args args) {
    std::string bytes = file_bytes(args);
    std::string_view rest = bytes;
    Value out = Value::new_array();
    while (!rest.empty()) {
        size_t end = rest.find('\n');
        Value line = Value::string(rest.substr(0, end));
        array_append(out.raw(), line.raw());
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

Value builtin_write_file(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    std::string_view bytes = string_arg(args, 1);
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) file_failure("open", path, errno);
    if (std::fwrite(bytes.data(), 1, bytes.size(), f.get()) != bytes.size())
        file_failure("write", path, errno);
    if (std::fclose(f.release()) != 0) file_failure("write", path, errno);
    return Value::boolean(true);
}

Value builtin_getenv(Args args) {
    std::string_view name = string_arg(args, 0);
    if (name.find('\0') != std::string_view::npos) return Value();
    const char *value = std::getenv(std::string(name).c_str());
    return value ? Value::string(value) : Value();
}

} // namespace ulex::script

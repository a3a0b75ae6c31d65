// The input and output built-ins: standard error, whole files, and the
// environment. A file that cannot be read or written gives false, and
// last_error() the reason, as the other system built-ins do.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"

#include "script_output.hpp"
#include "system_error.hpp"
#include "whole_file.hpp"

#include "diagnostics.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace ulex::script {
namespace {

// The whole file, bounded as a result is; false when it cannot be had.
bool file_bytes(Args args, std::string &bytes) {
    std::string path = c_string_arg(args, 0, "a path");
    std::string error;
    if (read_whole_file(path, max_result_length, bytes, error)) return true;
    system_failed(error);
    return false;
}

} // namespace

Value builtin_eprint(Args args) {
    std::string line;
    for (const ulex_value &v : args) line += value_text(v);
    line += '\n';
    // Held diagnostics and standard output first, so that what the script wrote stays in order.
    check_held_diagnostics();
    flush_output();
    std::fwrite(line.data(), 1, line.size(), stderr);
    return Value();
}

Value builtin_read_file(Args args) {
    std::string bytes;
    if (!file_bytes(args, bytes)) return Value::boolean(false);
    return system_done(Value::string(bytes));
}

// The lines are made as the file is read, each from the bytes read, so that
// the whole file is never held beside them; a line cut by the end of a read
// waits in `partial` for the rest.
Value builtin_read_lines(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    Value out = Value::new_array();
    std::string partial;
    auto add_line = [&](std::string_view line) {
        ulex_value v;
        value_set_string(v, line);
        array_append_moved(out.raw(), v);
    };
    auto cut = [&](std::string_view bytes) {
        for (size_t end; (end = bytes.find('\n')) != std::string_view::npos;
             bytes.remove_prefix(end + 1)) {
            if (partial.empty()) {
                add_line(bytes.substr(0, end));
            } else {
                partial.append(bytes, 0, end);
                add_line(partial);
                partial.clear();
            }
        }
        partial.append(bytes);
    };
    std::string error;
    if (!read_file_chunks(
            path, max_result_length, [](size_t) {}, cut, error)) {
        system_failed(error);
        return Value::boolean(false);
    }
    if (!partial.empty()) add_line(partial); // a last line without its newline
    return system_done(std::move(out));
}

Value builtin_write_file(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    std::string_view bytes = string_arg(args, 1);
    std::FILE *f = std::fopen(path.c_str(), "wbe");
    if (!f) return system_failed_errno(errno);
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    int error = errno;
    if (std::fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    return written ? system_done(Value::boolean(true)) : system_failed_errno(error);
}

Value builtin_getenv(Args args) {
    std::string_view name = string_arg(args, 0);
    // c_str() would end the name at the zero byte and look up a different, shorter variable.
    if (name.find('\0') != std::string_view::npos) return Value();
    const char *value = std::getenv(std::string(name).c_str());
    return value ? Value::string(value) : Value();
}

} // namespace ulex::script

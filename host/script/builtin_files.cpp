// Files as handles: open gives a resource of the kind "file" over a C stream
// (binary always, 64-bit offsets), which read, read_line, write, seek, tell,
// flush and close take. The stream is closed, its buffer written, when the
// last value holding the handle goes, at close(), or at the run's end. "-"
// opened for reading is standard input, shared with read_line(), and never
// closed.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"
#include "script_output.hpp"
#include "system_error.hpp"
#include "whole_file.hpp"

#include "code.hpp"
#include "resources.hpp"

#include <sys/stat.h>
#include <termios.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace ulex::script {
namespace {

// A read takes at most this much at once: a larger one is read in parts.
constexpr size_t max_read = size_t{64} << 20;
constexpr int64_t kept_read = int64_t{1} << 20;

struct OpenFile {
    std::FILE *stream;
    bool owned; // false for standard input, and once close() has closed it
    // C asks for a seek or a flush between a read and a write on one stream:
    // what the last one was, so that switching makes it.
    enum class Last { None, Read, Write } last = Last::None;
};

void destroy_file(ulex_resource *res) {
    auto *f = static_cast<OpenFile *>(res->ptr);
    if (f->owned) std::fclose(f->stream);
    delete f;
}

// Registered at the first open: the program runs one script at a time, and a
// script without files needs no kind.
int file_kind() {
    static const int kind = moru_register_list_destructors_ex(destroy_file, nullptr, "file", 0);
    return kind;
}

ulex_resource *handle_arg(Args args, size_t i) {
    if (args[i].type_info != ULEX_TAG_RESOURCE) wrong_kind(args, i, "a file");
    ulex_resource *res = args[i].value.res;
    if (res->kind == -1)
        throw BuiltinWarning{"expects argument " + std::to_string(i + 1) +
                                 " to be an open file, a closed one given",
                             Value::boolean(false)};
    if (res->kind != file_kind())
        misfit("expects argument " + std::to_string(i + 1) + " to be a file, " +
               resource_kind_name(res) + " given");
    return res;
}

OpenFile &file_arg(Args args, size_t i) {
    return *static_cast<OpenFile *>(handle_arg(args, i)->ptr);
}

// The stream of a file about to be read or written.
std::FILE *stream_for(OpenFile &f, OpenFile::Last doing) {
    if (f.last != OpenFile::Last::None && f.last != doing)
        fseeko(f.stream, 0, SEEK_CUR); // a pipe cannot seek, and needs none
    f.last = doing;
    return f.stream;
}

bool known_mode(std::string_view mode) {
    for (std::string_view m : {"r", "w", "a", "r+", "w+", "a+"})
        if (mode == m) return true;
    return false;
}

// A terminal without canonical input, as a full-screen program leaves it
// (curses turns it off), ends no line at Enter, which then sends a carriage
// return, and echoes nothing: a read would wait for a newline that the user
// cannot see to type. Refused, with what to use instead.
void refuse_terminal_in_screen_mode(std::FILE *in) {
    termios t{};
    if (tcgetattr(fileno(in), &t) == 0 && (t.c_lflag & ICANON) == 0)
        misfit("reads from a terminal in full-screen mode, where Enter ends no line; read keys "
               "or a line through the screen (vitrel_getch, vitrel_getnstr)");
}

// A line of `in` without its newline; null at the end of the input, false
// past the bound of a result.
Value read_line_from(std::FILE *in) {
    refuse_terminal_in_screen_mode(in);
    if (in == stdin) flush_output(); // a prompt printed before shows before the wait
    std::string line;
    flockfile(in);
    clearerr_unlocked(in); // a terminal or a growing file may give more after an end
    int c;
    while ((c = getc_unlocked(in)) != EOF && c != '\n') {
        if (line.size() == max_result_length) {
            funlockfile(in);
            return system_failed("a line " + larger_than(max_result_length));
        }
        line += static_cast<char>(c);
    }
    bool failed = ferror_unlocked(in);
    int error = errno;
    funlockfile(in);
    if (failed && line.empty()) return system_failed_errno(error);
    if (c == EOF && line.empty()) return system_done(Value());
    return system_done(Value::string(line));
}

} // namespace

Value builtin_open(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    std::string_view mode = string_arg(args, 1);
    if (!known_mode(mode))
        misfit("expects argument 2 to be a mode r, w, a, r+, w+ or a+, " + quoted(mode) + " given");
    auto *f = new OpenFile{nullptr, path != "-", OpenFile::Last::None};
    if (!f->owned) {
        if (mode != "r") {
            delete f;
            misfit("expects mode r for standard input, " + quoted(mode) + " given");
        }
        f->stream = stdin;
    } else {
        f->stream = std::fopen(path.c_str(), (std::string(mode) + "be").c_str());
        struct stat st {};
        int error = f->stream ? 0 : errno;
        if (f->stream && fstat(fileno(f->stream), &st) == 0 && S_ISDIR(st.st_mode)) error = EISDIR;
        if (error != 0) {
            if (f->stream) std::fclose(f->stream);
            delete f;
            return system_failed_errno(error);
        }
    }
    ulex_value v;
    ulex_set_resource(&v, moru_register_resource(f, file_kind()));
    return system_done(Value::adopt(v));
}

Value builtin_read(Args args) {
    int64_t n = int_arg(args, 1);
    if (n < 0 || static_cast<uint64_t>(n) > max_read)
        misfit("expects a count of bytes from 0 to " + std::to_string(max_read) + ", " +
               std::to_string(n) + " given");
    std::FILE *in = stream_for(file_arg(args, 0), OpenFile::Last::Read);
    // Reads of the usual sizes go through one buffer kept for the next.
    thread_local std::string kept;
    std::string large;
    std::string &buffer = n <= kept_read ? kept : large;
    if (buffer.size() < static_cast<size_t>(n)) buffer.resize(static_cast<size_t>(n));
    clearerr(in);
    size_t got = std::fread(buffer.data(), 1, static_cast<size_t>(n), in);
    if (got == 0 && std::ferror(in)) return system_failed_errno(errno);
    return system_done(Value::string(std::string_view(buffer.data(), got)));
}

Value builtin_read_line(Args args) {
    if (args.empty()) return read_line_from(stdin);
    return read_line_from(stream_for(file_arg(args, 0), OpenFile::Last::Read));
}

Value builtin_write(Args args) {
    std::string_view bytes = string_arg(args, 1);
    std::FILE *out = stream_for(file_arg(args, 0), OpenFile::Last::Write);
    size_t put = std::fwrite(bytes.data(), 1, bytes.size(), out);
    if (put < bytes.size()) return system_failed_errno(errno);
    return system_done(Value::integer(static_cast<int64_t>(put)));
}

Value builtin_seek(Args args) {
    int64_t offset = int_arg(args, 1);
    int whence = SEEK_SET;
    if (args.size() > 2) {
        std::string_view from = string_arg(args, 2);
        if (from == "cur")
            whence = SEEK_CUR;
        else if (from == "end")
            whence = SEEK_END;
        else if (from != "set")
            misfit("expects argument 3 to be 'set', 'cur' or 'end', " + quoted(from) + " given");
    }
    if (whence == SEEK_SET && offset < 0)
        misfit("expects an offset from the start of 0 or more, " + std::to_string(offset) +
               " given");
    OpenFile &f = file_arg(args, 0);
    if (fseeko(f.stream, offset, whence) != 0) return system_failed_errno(errno);
    f.last = OpenFile::Last::None;
    return system_done(Value::integer(ftello(f.stream)));
}

Value builtin_tell(Args args) {
    OpenFile &f = file_arg(args, 0);
    off_t at = ftello(f.stream);
    if (at < 0) return system_failed_errno(errno);
    return system_done(Value::integer(at));
}

Value builtin_flush(Args args) {
    OpenFile &f = file_arg(args, 0);
    if (std::fflush(f.stream) != 0) return system_failed_errno(errno);
    f.last = OpenFile::Last::None;
    return system_done(Value::boolean(true));
}

Value builtin_close(Args args) {
    ulex_resource *res = handle_arg(args, 0);
    auto *f = static_cast<OpenFile *>(res->ptr);
    // Closed here, so that a failure to write its buffer is seen; the
    // resource then dies with nothing left to close.
    int failed = f->owned ? std::fclose(f->stream) : 0;
    int error = errno;
    f->owned = false;
    moru_list_delete(res);
    if (failed != 0) return system_failed_errno(error);
    return system_done(Value::boolean(true));
}

} // namespace ulex::script

// Directories and paths: listing a directory, a file's facts, and making,
// removing and renaming; the working directory. Each gives false and keeps
// the system's reason for last_error() when the system refuses.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"
#include "system_error.hpp"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace ulex::script {
namespace {

// Lets unique_ptr close the stream on each way out of builtin_list_dir; a null from a failed
// opendir never reaches closedir.
struct DirCloser {
    void operator()(DIR *d) const { closedir(d); }
};

// "link" can only come from builtin_stat's lstat fallback, as stat follows links.
const char *kind_of(mode_t mode) {
    if (S_ISREG(mode)) return "file";
    if (S_ISDIR(mode)) return "dir";
    if (S_ISLNK(mode)) return "link";
    if (S_ISFIFO(mode)) return "fifo";
    if (S_ISSOCK(mode)) return "socket";
    return "device";
}

// Reads errno itself, so `ok` must come straight from the system call; a caller's temporary path
// string lives until this returns, so freeing it cannot disturb errno.
Value done_or_errno(bool ok) {
    return ok ? system_done(Value::boolean(true)) : system_failed_errno(errno);
}

} // namespace

Value builtin_list_dir(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    std::unique_ptr<DIR, DirCloser> dir(opendir(path.c_str()));
    if (!dir) return system_failed_errno(errno);
    std::vector<std::string> names;
    // readdir gives null both at the end and on failure, and sets errno only on failure.
    errno = 0;
    while (dirent *e = readdir(dir.get())) {
        const char *n = e->d_name;
        // Skips exactly "." and ".."; names such as ".a" or "..." stay.
        if (n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'))) continue;
        names.emplace_back(n);
    }
    if (errno != 0) return system_failed_errno(errno);
    // readdir promises no order; this one is by bytes, so "B" precedes "a".
    std::sort(names.begin(), names.end());
    Value out = array_for(names.size());
    for (const std::string &name : names) {
        Value v = Value::string(name);
        array_append(out.raw(), v.raw());
    }
    return system_done(std::move(out));
}

// A link is followed; one that leads nowhere is itself described, as "link".
Value builtin_stat(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // Kept before lstat can overwrite it: the reason reported is stat's.
        int error = errno;
        if (error != ENOENT || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return system_failed_errno(error);
    }
    Value out = Value::new_array();
    set_field(out, "kind", Value::string(kind_of(st.st_mode)));
    set_field(out, "size", Value::integer(st.st_size));
    set_field(out, "mtime", Value::integer(st.st_mtim.tv_sec));
    // Drops the file type bits: 0100644 becomes 0644, the integer 420.
    set_field(out, "mode", Value::integer(st.st_mode & 07777));
    return system_done(std::move(out));
}

Value builtin_exists(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    struct stat st {};
    // A link that leads nowhere gives false here, though builtin_stat describes it.
    return done_or_errno(::stat(path.c_str(), &st) == 0);
}

Value builtin_mkdir(Args args) {
    // The process's umask narrows 0777: 022 leaves 0755.
    return done_or_errno(::mkdir(c_string_arg(args, 0, "a path").c_str(), 0777) == 0);
}

Value builtin_remove_file(Args args) {
    // A link is removed itself, not its target.
    return done_or_errno(::unlink(c_string_arg(args, 0, "a path").c_str()) == 0);
}

Value builtin_rename(Args args) {
    std::string from = c_string_arg(args, 0, "a path");
    std::string to = c_string_arg(args, 1, "a path");
    // An existing file at `to` is replaced; a move across file systems fails.
    return done_or_errno(std::rename(from.c_str(), to.c_str()) == 0);
}

Value builtin_cwd(Args) {
    // Given null and size 0, glibc's getcwd allocates the buffer with malloc, hence free.
    std::unique_ptr<char, decltype(&std::free)> dir(getcwd(nullptr, 0), &std::free);
    if (!dir) return system_failed_errno(errno);
    return system_done(Value::string(dir.get()));
}

} // namespace ulex::script

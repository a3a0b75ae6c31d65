// The one bounded whole-file reader. What it takes: a regular file or a pipe
// (standard input as it comes); a directory, a device or a socket is refused
// before a byte is read, a regular file by its size, a pipe once it has
// given more than the bound.
#include "whole_file.hpp"

#include "machine.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace ulex::script {

std::string larger_than(size_t limit) {
    if (limit >= (size_t{1} << 20) && limit % (size_t{1} << 20) == 0)
        return "larger than " + std::to_string(limit >> 20) + " MiB";
    return "larger than " + std::to_string(limit) + " bytes";
}

bool read_file_chunks(const std::string &path, size_t limit,
                      const std::function<void(size_t)> &size,
                      const std::function<void(std::string_view)> &chunk, std::string &error) {
    if (path.find('\0') != std::string::npos) {
        error = "the path holds a NUL byte";
        return false;
    }
    bool from_stdin = path == "-";
    int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    auto fail = [&](std::string why) {
        if (!from_stdin) ::close(fd);
        error = std::move(why);
        return false;
    };
    struct stat st {};
    if (fstat(fd, &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
    if (!from_stdin && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        return fail("not a file or a pipe");
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > limit)
        return fail(larger_than(limit));
    try {
        // A regular file's size is known (but for /proc's, which say 0); a
        // pipe's is found as it comes.
        if (S_ISREG(st.st_mode)) size(static_cast<size_t>(st.st_size));
        char buf[65536];
        size_t total = 0;
        for (;;) {
            ssize_t n = ::read(fd, buf, sizeof buf);
            // A stop signal ends the wait for a pipe that never ends.
            if (n < 0 && errno == EINTR && !interrupt_requested) continue;
            if (n < 0) return fail(std::strerror(errno));
            if (n == 0) break;
            if (static_cast<size_t>(n) > limit - total) return fail(larger_than(limit));
            total += static_cast<size_t>(n);
            chunk({buf, static_cast<size_t>(n)});
        }
    } catch (const std::bad_alloc &) {
        return fail("out of memory");
    } catch (...) { // whatever else a caller's function throws goes on, the file closed
        if (!from_stdin) ::close(fd);
        throw;
    }
    if (!from_stdin) ::close(fd);
    return true;
}

bool read_whole_file(const std::string &path, size_t limit, std::string &out, std::string &error) {
    out.clear();
    if (read_file_chunks(
            path, limit, [&](size_t size) { out.reserve(size); },
            [&](std::string_view bytes) { out.append(bytes); }, error))
        return true;
    out = std::string();
    return false;
}

} // namespace ulex::script

// Reading the script. A device or an endless pipe would otherwise be read
// until memory runs out; the bound stops it with a message instead.
#include "cli/script_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace ulex::cli {
namespace {

struct CloseFile {
    void operator()(std::FILE *f) const { std::fclose(f); }
};

std::string too_large() {
    return "larger than " + std::to_string(kMaxScriptBytes >> 20) + " MiB, too large for a script";
}

} // namespace

bool read_script(const std::string &path, std::string &out, std::string &error) {
    // "-" is standard input, whatever it is: the size bound still holds.
    bool from_stdin = path == "-";
    std::unique_ptr<std::FILE, CloseFile> owned(from_stdin ? nullptr
                                                           : std::fopen(path.c_str(), "rb"));
    std::FILE *f = from_stdin ? stdin : owned.get();
    if (!f) {
        error = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0) {
        error = std::strerror(errno);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        error = std::strerror(EISDIR);
        return false;
    }
    if (!from_stdin && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
        error = "not a file or a pipe";
        return false;
    }
    if (S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) > kMaxScriptBytes) {
        error = too_large();
        return false;
    }
    try {
        if (S_ISREG(st.st_mode)) out.reserve(static_cast<size_t>(st.st_size));
        char buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
            if (n > kMaxScriptBytes - out.size()) {
                error = too_large();
                return false;
            }
            out.append(buf, n);
        }
    } catch (const std::bad_alloc &) {
        out = std::string();
        error = "out of memory";
        return false;
    }
    if (std::ferror(f)) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace ulex::cli

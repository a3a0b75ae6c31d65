// The system apart from files and processes: where standard input comes
// from, the environment, the machine's facts, sleeping, and the reason the
// last system built-in failed.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"
#include "system_error.hpp"

#include "machine.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace ulex::script {
namespace {

// The engine knows no terminal library; what it can see is the sign every
// full-screen program leaves on its terminal, canonical input or echo off
// (held diagnostics go by it too). A terminal in that state has a reader
// that holds standard input as it was: moving it now would pull the keys
// from under it.
bool terminal_in_screen_mode() {
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        termios t{};
        if (tcgetattr(fd, &t) == 0 && ((t.c_lflag & ICANON) == 0 || (t.c_lflag & ECHO) == 0))
            return true;
    }
    return false;
}

std::string env_name_arg(Args args) {
    std::string name = c_string_arg(args, 0, "a name");
    if (name.empty() || name.find('=') != std::string::npos)
        misfit("expects argument 1 to be a name without \"=\", " +
               std::string(name.empty() ? "an empty one" : "one holding it") + " given");
    return name;
}

std::string user_name() {
    if (const passwd *pw = getpwuid(geteuid())) return pw->pw_name;
    if (const char *user = std::getenv("USER")) return user;
    return std::to_string(geteuid());
}

// A sleep long enough for any script, and one that fits a timespec.
constexpr double max_sleep = 1e9;

} // namespace

Value builtin_reopen_input(Args args) {
    std::string path = c_string_arg(args, 0, "a path");
    if (terminal_in_screen_mode())
        return system_failed("standard input cannot move while the terminal is in full-screen "
                             "mode: reopen it before the terminal is set up");
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return system_failed_errno(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return system_failed_errno(error);
    }
    if (fd == STDIN_FILENO) { // standard input was closed: this is it now, for programs run too
        fcntl(fd, F_SETFD, 0);
    } else {
        int moved = dup2(fd, STDIN_FILENO);
        int error = errno;
        ::close(fd);
        if (moved < 0) return system_failed_errno(error);
    }
    // What stdio read ahead came from the old input.
    __fpurge(stdin);
    clearerr(stdin);
    return system_done(Value::boolean(true));
}

Value builtin_setenv(Args args) {
    std::string name = env_name_arg(args);
    std::string value = c_string_arg(args, 1, "a value");
    if (::setenv(name.c_str(), value.c_str(), 1) != 0) return system_failed_errno(errno);
    return system_done(Value::boolean(true));
}

Value builtin_unsetenv(Args args) {
    std::string name = env_name_arg(args);
    if (::unsetenv(name.c_str()) != 0) return system_failed_errno(errno);
    return system_done(Value::boolean(true));
}

Value builtin_system(Args) {
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0) host[0] = '\0';
    Value out = Value::new_array();
    set_field(out, "clock_ticks", Value::integer(sysconf(_SC_CLK_TCK)));
    set_field(out, "page_size", Value::integer(sysconf(_SC_PAGESIZE)));
    set_field(out, "cpus", Value::integer(sysconf(_SC_NPROCESSORS_ONLN)));
    set_field(out, "hostname", Value::string(host));
    set_field(out, "user", Value::string(user_name()));
    return out;
}

// Ends early when a stop signal comes: the script then stops at once.
Value builtin_sleep(Args args) {
    double seconds;
    if (args[0].type_info == ULEX_TAG_LONG)
        seconds = static_cast<double>(args[0].value.lval);
    else if (args[0].type_info == ULEX_TAG_DOUBLE)
        seconds = args[0].value.dval;
    else
        wrong_kind(args, 0, "a number of seconds");
    if (!(seconds >= 0) || seconds > max_sleep)
        misfit("expects a number of seconds from 0 to " + std::to_string(int64_t(max_sleep)) +
               ", " + value_text(args[0]) + " given");
    double whole = std::floor(seconds);
    timespec left{static_cast<time_t>(whole), static_cast<long>((seconds - whole) * 1e9)};
    while (nanosleep(&left, &left) != 0 && errno == EINTR && !interrupt_requested) {
    }
    return Value();
}

Value builtin_last_error(Args) { return Value::string(last_system_error()); }

} // namespace ulex::script

// Processes: this one's id, signals to others, and running a program. run()
// starts the program itself (execvp, no shell: an argument is never read as
// code), its standard input, output and error all pipes, so that it never
// touches the terminal (curses mode included); the pipes are served together
// by poll, so neither side waits on the other with a full pipe.
#include "builtin_args.hpp"
#include "builtin_routines.hpp"
#include "system_error.hpp"
#include "whole_file.hpp"

#include "code.hpp"
#include "kinds.hpp"
#include "machine.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace ulex::script {
namespace {

struct SignalName {
    std::string_view name;
    int number;
};
constexpr SignalName signal_names[] = {
    {"TERM", SIGTERM}, {"KILL", SIGKILL}, {"HUP", SIGHUP},   {"INT", SIGINT},
    {"STOP", SIGSTOP}, {"CONT", SIGCONT}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2},
};

int signal_arg(Args args, size_t i) {
    if (args[i].type_info == ULEX_TAG_LONG) {
        int64_t n = args[i].value.lval;
        if (n < 0 || n >= NSIG)
            misfit("expects a signal number from 0 to " + std::to_string(NSIG - 1) + ", " +
                   std::to_string(n) + " given");
        return static_cast<int>(n);
    }
    std::string_view name = string_arg(args, i);
    for (const SignalName &s : signal_names)
        if (s.name == name) return s.number;
    misfit("expects a signal name (TERM, KILL, HUP, INT, STOP, CONT, USR1, USR2) or number, " +
           quoted(name) + " given");
}

// A descriptor pair that lives as long as its holder.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() {
        for (int f : fd)
            if (f >= 0) ::close(f);
    }
    bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
    void close(int end) {
        if (fd[end] >= 0) ::close(fd[end]);
        fd[end] = -1;
    }
};

// In the child, between fork and exec, only async-signal-safe calls. A
// failure to start is sent to the parent as the errno on `report`.
[[noreturn]] void child_failed(Pipe &report) {
    int e = errno;
    (void)!write(report.fd[1], &e, sizeof e);
    _exit(127);
}

[[noreturn]] void start_child(Pipe &in, Pipe &out, Pipe &err, Pipe &report, char **argv,
                              pid_t parent) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    // Copies above 2 first: with this program's own 0-2 closed a pipe may
    // have one of those numbers, which a dup2 onto it would then overwrite.
    int from[3] = {in.fd[0], out.fd[1], err.fd[1]};
    for (int k = 0; k < 3; ++k) {
        from[k] = fcntl(from[k], F_DUPFD_CLOEXEC, 3);
        if (from[k] < 0) child_failed(report);
    }
    for (int k = 0; k < 3; ++k)
        if (dup2(from[k], k) < 0) child_failed(report);
    // A session of its own, without a controlling terminal: a program that
    // opens /dev/tty (a password prompt, say) would draw over the screen and
    // take the keys; it finds no terminal instead. A stop signal reaches this
    // program alone, which ends the child (end_child); and since the child is
    // no longer in this program's process group, which whoever ends this
    // program may end whole, it is killed when this program goes.
    setsid();
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127); // gone before the line above
    execvp(argv[0], argv);
    child_failed(report);
}

// Ends a child that must not outlive its run() call: asked first, then killed.
void end_child(pid_t pid) {
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

int exit_status(int status) {
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Writes `input` and reads both outputs until the child closes them; false
// and the reason when it must be stopped (a stop signal, output past the bound).
bool serve(Pipe &in, Pipe &out, Pipe &err, std::string_view input, std::string (&got)[2],
           std::string &why) {
    size_t written = 0;
    if (input.empty()) in.close(1);
    char buf[65536];
    while (in.fd[1] >= 0 || out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3] = {{in.fd[1], POLLOUT, 0}, {out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
        if (poll(fds, 3, -1) < 0) {
            if (errno != EINTR) {
                why = std::strerror(errno);
                return false;
            }
            if (interrupt_requested) {
                why = "interrupted";
                return false;
            }
            continue;
        }
        if (fds[0].revents != 0) {
            ssize_t n = ::write(in.fd[1], input.data() + written, input.size() - written);
            if (n > 0) written += static_cast<size_t>(n);
            if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size())
                in.close(1); // done, or the child will read no more
        }
        for (int k = 0; k < 2; ++k) {
            Pipe &p = k == 0 ? out : err;
            if (fds[k + 1].revents == 0) continue;
            ssize_t n = ::read(p.fd[0], buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                p.close(0);
                continue;
            }
            if (static_cast<size_t>(n) > max_result_length - got[k].size()) {
                why = std::string(k == 0 ? "output " : "error output ") +
                      larger_than(max_result_length);
                return false;
            }
            got[k].append(buf, static_cast<size_t>(n));
        }
    }
    return true;
}

} // namespace

Value builtin_getpid(Args) { return Value::integer(::getpid()); }

// Only a process by its id: 0 and negative ids name a process group or every
// process, which a script asking for one process never means.
Value builtin_kill(Args args) {
    int64_t pid = int_arg(args, 0);
    int sig = signal_arg(args, 1);
    if (pid <= 0)
        return system_failed("pid " + std::to_string(pid) +
                             " would signal a process group or every process, not one process");
    if (pid > INT_MAX) return system_failed_errno(ESRCH);
    return ::kill(static_cast<pid_t>(pid), sig) == 0 ? system_done(Value::boolean(true))
                                                     : system_failed_errno(errno);
}

Value builtin_run(Args args) {
    const ulex_array *list = array_arg(args, 0);
    std::string_view input = args.size() > 1 ? string_arg(args, 1) : std::string_view();
    std::vector<std::string> words;
    for (const ArrayEntry &e : array_entries(list)) {
        if (e.value->type_info != ULEX_TAG_STRING)
            misfit(std::string("expects an array of strings, ") + value_kind_noun(*e.value) +
                   " element given");
        std::string_view w = value_string(*e.value);
        if (w.find('\0') != std::string_view::npos)
            misfit("expects an array of strings without NUL bytes, one holding one given");
        words.emplace_back(w);
    }
    if (words.empty()) misfit("expects argument 1 to name a program, empty array given");
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    Pipe in, out, err, report;
    if (!in.open() || !out.open() || !err.open() || !report.open())
        return system_failed_errno(errno);
    // Writing to a child that has stopped reading must not end this program.
    sigset_t pipe_signal, before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    auto restore_signals = [&] {
        timespec zero{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &zero) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    };
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid < 0) {
        int error = errno;
        restore_signals();
        return system_failed_errno(error);
    }
    if (pid == 0) start_child(in, out, err, report, argv.data(), parent);
    in.close(0);
    out.close(1);
    err.close(1);
    report.close(1);
    int start_error = 0;
    ssize_t n;
    while ((n = ::read(report.fd[0], &start_error, sizeof start_error)) < 0 && errno == EINTR) {
    }
    if (n == sizeof start_error) {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        restore_signals();
        return system_failed(std::string(argv[0]) + ": " + std::strerror(start_error));
    }
    fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
    std::string got[2], why;
    bool served = serve(in, out, err, input, got, why);
    restore_signals();
    if (!served) {
        end_child(pid);
        return system_failed(why);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return system_failed_errno(errno);
        if (interrupt_requested) {
            end_child(pid);
            return system_failed("interrupted");
        }
    }
    Value result = Value::new_array();
    set_field(result, "status", Value::integer(exit_status(status)));
    set_field(result, "out", Value::string(got[0]));
    set_field(result, "err", Value::string(got[1]));
    return system_done(std::move(result));
}

} // namespace ulex::script

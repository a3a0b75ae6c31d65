// Fatal signals. The handler may run at any instruction, with the heap or a
// stdio lock in any state, so it uses only async-signal-safe calls and memory
// set aside beforehand. It knows nothing of the module that drew the screen:
// as with held diagnostics, canonical input or echo off on the terminal is the
// sign of a full-screen mode, and the bytes that leave it are the ones every
// terminal with an alternate screen understands (others ignore them).
#include "cli/fatal_signals.hpp"

#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace ulex::cli {
namespace {

constexpr int kFatalSignals[] = {SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Mouse reports off, cursor and keypad keys in their normal mode, attributes
// off, the alternate screen left, the cursor shown.
constexpr char kLeaveScreen[] = "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l"
                                "\x1b[?1l\x1b>\x1b[0m\x1b[?1049l\x1b[?25h";

termios g_start_modes{};
bool g_have_modes = false;
struct sigaction g_previous[NSIG];
volatile std::sig_atomic_t g_handling = 0;

// The held lines, whole lines only, and how many did not fit.
char g_held[64 * 1024];
volatile std::sig_atomic_t g_held_size = 0;
volatile std::sig_atomic_t g_held_lost = 0;

// Room on a stack of its own, for a fault that is a stack overflow (unless
// something before, a sanitizer, has set one up).
char g_stack[64 * 1024];

void write_all(int fd, const char *p, size_t n) {
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<size_t>(w);
    }
}

void give_terminal_back() {
    if (!g_have_modes) return;
    termios now{};
    if (tcgetattr(STDOUT_FILENO, &now) != 0) return;
    constexpr tcflag_t screen_flags = ICANON | ECHO;
    if ((now.c_lflag & screen_flags) == (g_start_modes.c_lflag & screen_flags)) return;
    write_all(STDOUT_FILENO, kLeaveScreen, sizeof kLeaveScreen - 1);
    tcsetattr(STDOUT_FILENO, TCSANOW, &g_start_modes);
}

void print_held() {
    write_all(STDERR_FILENO, g_held, static_cast<size_t>(g_held_size));
    long lost = g_held_lost;
    if (lost == 0) return;
    char digits[24];
    size_t at = sizeof digits;
    do digits[--at] = static_cast<char>('0' + lost % 10);
    while ((lost /= 10) > 0 && at > 0);
    const char before[] = "ulex: ";
    const char after[] = " more diagnostics raised in full-screen mode dropped\n";
    write_all(STDERR_FILENO, before, sizeof before - 1);
    write_all(STDERR_FILENO, digits + at, sizeof digits - at);
    write_all(STDERR_FILENO, after, sizeof after - 1);
}

bool is_fault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL; }

extern "C" void on_fatal_signal(int sig, siginfo_t *info, void *) {
    int saved_errno = errno;
    // First of all: a second fault from here on takes the previous action, no loop.
    sigaction(sig, &g_previous[sig], nullptr);
    if (g_handling == 0) {
        g_handling = 1;
        give_terminal_back();
        print_held();
    }
    errno = saved_errno;
    // A fault the processor raised happens again as the handler returns, now
    // with the previous action and its own details; any other is raised again.
    if (is_fault(sig) && info != nullptr && info->si_code > 0) return;
    raise(sig);
}

} // namespace

void catch_fatal_signals() {
    g_have_modes = tcgetattr(STDOUT_FILENO, &g_start_modes) == 0;
    stack_t stack{};
    if (sigaltstack(nullptr, &stack) == 0 && (stack.ss_flags & SS_DISABLE) != 0) {
        stack.ss_sp = g_stack;
        stack.ss_size = sizeof g_stack;
        stack.ss_flags = 0;
        sigaltstack(&stack, nullptr);
    }

    struct sigaction sa {};
    sa.sa_sigaction = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
    for (int sig : kFatalSignals) {
        if (sigaction(sig, nullptr, &g_previous[sig]) != 0) continue;
        if (g_previous[sig].sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void fatal_copy_held(std::string_view line) {
    size_t size = static_cast<size_t>(g_held_size);
    if (line.size() > sizeof g_held - size) {
        g_held_lost = g_held_lost + 1;
        return;
    }
    std::memcpy(g_held + size, line.data(), line.size());
    // The handler must see the bytes before the size that covers them.
    std::atomic_signal_fence(std::memory_order_release);
    g_held_size = static_cast<std::sig_atomic_t>(size + line.size());
}

void fatal_count_dropped() { g_held_lost = g_held_lost + 1; }

void fatal_forget_held() {
    g_held_size = 0;
    g_held_lost = 0;
}

} // namespace ulex::cli

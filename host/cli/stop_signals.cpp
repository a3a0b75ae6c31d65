// Stop signals. The handler only sets the script's interrupt flag: the script
// checks it at every call and loop iteration, and stops with "interrupted".
// Without SA_RESTART a wait in progress in a module (a read, a nap) returns at
// the signal. A wait that begins after the signal but before the script sees
// the flag would not: for that the handler starts a reminder, a timer whose
// signal every 50 ms cuts such a wait short, until the script has stopped.
#include "cli/stop_signals.hpp"

#include "script/machine.hpp"

#include <csignal>
#include <ctime>

namespace ulex::cli {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr long kReminderNs = 50'000'000;

volatile std::sig_atomic_t g_stop_signal = 0;
timer_t g_reminder{};
bool g_have_reminder = false;

void set_reminder(long ns) {
    if (!g_have_reminder) return;
    itimerspec every{{0, ns}, {0, ns}};
    timer_settime(g_reminder, 0, &every, nullptr);
}

extern "C" void on_reminder(int) {}

// Only async-signal-safe calls: sigaction and timer_settime are.
extern "C" void on_stop_signal(int sig) {
    if (g_stop_signal == 0) {
        g_stop_signal = sig;
        struct sigaction sa {};
        sa.sa_handler = on_reminder;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGALRM, &sa, nullptr);
        set_reminder(kReminderNs);
    }
    script::interrupt_requested = 1;
}

} // namespace

void catch_stop_signals() {
    // Made now, armed only by a stop signal: timer_create is not safe in a handler.
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    g_have_reminder = timer_create(CLOCK_MONOTONIC, &event, &g_reminder) == 0;

    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kStopSignals) sigaddset(&sa.sa_mask, sig);
    sa.sa_flags = 0;
    for (int sig : kStopSignals) {
        struct sigaction inherited {};
        if (sigaction(sig, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

void script_stopped() { set_reminder(0); }

void die_if_stopped() {
    int sig = g_stop_signal;
    if (sig == 0) return;
    set_reminder(0);
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    std::raise(sig);
}

} // namespace ulex::cli

// Held diagnostics. A full-screen terminal program turns canonical input or
// echo off on its terminal and puts them back when it leaves that mode; that
// is the sign used here, so the program needs to know nothing of the module
// that drew the screen. Held lines are printed as soon as the terminal is
// found back to normal: the engine asks after each module call returns and
// before the script writes output, while lines are held (a look at the
// terminal's modes each time, so only then), and a diagnostic arriving asks
// too; what is left goes at the end of the run.
#include "cli/held_diagnostics.hpp"

#include "cli/fatal_signals.hpp"
#include "diagnostics.hpp"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace ulex::cli {
namespace {

constexpr size_t kHeldLimit = 200;

std::mutex g_mutex;
std::vector<std::string> g_held;
size_t g_dropped = 0;

bool terminal_in_screen_mode() {
    termios t{};
    if (tcgetattr(STDERR_FILENO, &t) != 0) return false;
    return (t.c_lflag & ICANON) == 0 || (t.c_lflag & ECHO) == 0;
}

// Called with g_mutex held.
void print_held() {
    for (const std::string &line : g_held) std::fputs(line.c_str(), stderr);
    if (g_dropped > 0)
        std::fprintf(stderr, "ulex: %zu more diagnostic%s raised in full-screen mode dropped\n",
                     g_dropped, g_dropped == 1 ? "" : "s");
    std::fflush(stderr);
    g_held.clear();
    g_dropped = 0;
    fatal_forget_held();
    set_diagnostics_held(false);
}

bool hold(const std::string &line) {
    std::lock_guard lock(g_mutex);
    if (!terminal_in_screen_mode()) {
        print_held();
        return false;
    }
    if (g_held.size() < kHeldLimit) {
        g_held.push_back(line);
        fatal_copy_held(line);
    } else {
        ++g_dropped;
        fatal_count_dropped();
    }
    set_diagnostics_held(true);
    return true;
}

void release_if_terminal_normal() {
    std::lock_guard lock(g_mutex);
    if (!terminal_in_screen_mode()) print_held();
}

} // namespace

void hold_diagnostics_in_screen_mode() {
    set_stderr_filter(hold);
    set_held_check(release_if_terminal_normal);
}

void release_held_diagnostics() {
    std::lock_guard lock(g_mutex);
    print_held();
}

} // namespace ulex::cli

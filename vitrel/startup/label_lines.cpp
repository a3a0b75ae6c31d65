// Holding resizes: ncurses learns of a resize from its own SIGWINCH handler,
// which marks the screen for resizing at the next read or update. The module
// puts a handler of its own in front of it that passes the signal on only
// when the terminal leaves a row beside the label lines; a held signal still
// cuts a read short, which read_key reads again.
#include "startup/label_lines.hpp"

#include "startup/init.hpp"

#include <sys/ioctl.h>

#include <csignal>

namespace vitrel {
namespace {

int g_pending_lines = 0;
// Written before the handler is installed, read by it.
int g_label_lines = 0;
int g_terminal = -1;
struct sigaction g_curses_handler {};
volatile std::sig_atomic_t g_held = 0;

// Only async-signal-safe calls: ioctl is.
extern "C" void on_resize(int signal, siginfo_t *info, void *context) {
    winsize size{};
    if (ioctl(g_terminal, TIOCGWINSZ, &size) == 0 && size.ws_row != 0 &&
        size.ws_row <= g_label_lines) {
        g_held = g_held + 1;
        return;
    }
    if ((g_curses_handler.sa_flags & SA_SIGINFO) != 0)
        g_curses_handler.sa_sigaction(signal, info, context);
    else
        g_curses_handler.sa_handler(signal);
}

} // namespace

// Format 3 adds an index line above the labels.
int slk_init_noted(int format) {
    int result = slk_init(format);
    if (result == OK && stdscr == nullptr) g_pending_lines = format == 3 ? 2 : 1;
    return result;
}

int pending_label_lines() { return g_pending_lines; }

void hold_resizes_without_room() {
    g_label_lines = g_pending_lines;
    if (g_label_lines == 0 || sigaction(SIGWINCH, nullptr, &g_curses_handler) != 0) return;
    if (g_curses_handler.sa_handler == SIG_DFL || g_curses_handler.sa_handler == SIG_IGN) return;
    g_terminal = terminal_descriptor();
    struct sigaction held = g_curses_handler;
    held.sa_sigaction = on_resize;
    held.sa_flags |= SA_SIGINFO;
    sigaction(SIGWINCH, &held, nullptr);
}

namespace routines {

// ncurses queues the failed read of an interrupted wgetch, and the next wgetch
// takes that failure without reading: after a held resize a read is made
// twice more, the second the one that waits.
int read_key(WINDOW *window) {
    for (bool again = false;;) {
        std::sig_atomic_t held = g_held;
        int key = ::wgetch(window);
        bool was_held = g_held != held;
        if (key != ERR || (!was_held && !again)) return key;
        again = was_held;
    }
}

} // namespace routines
} // namespace vitrel

// Releasing at the end of a request every window still held, in one step.
#include "windows/teardown.hpp"

#include <pthread.h>

#include <atomic>

namespace vitrel::teardown {
namespace {

// curses has one terminal per process. The windows alive are counted with
// the thread that made them, or marked shared once two threads made some, so
// one thread's request end never takes another's windows. (No thread_local:
// the leak checker cannot read a loaded module's thread storage.)
SCREEN *g_screen = nullptr;
std::atomic<uint32_t> g_screen_number{1};
std::atomic<int64_t> g_windows{0};
// The panel library keeps a record for each screen it has shown a panel on
// and delscreen never frees it, so a screen that had panels is kept.
std::atomic<bool> g_panels_made{false};
std::atomic<pthread_t> g_maker{};
std::atomic<bool> g_shared{false};

} // namespace

void screen_made(SCREEN *screen) {
    g_screen = screen;
    g_panels_made = false;
}
uint32_t current_screen() { return g_screen_number.load(); }
bool screen_alive(uint32_t screen) { return screen == g_screen_number.load(); }

void window_made() {
    if (g_windows++ == 0) {
        g_maker = pthread_self();
        g_shared = false;
    } else if (!pthread_equal(g_maker.load(), pthread_self())) {
        g_shared = true;
    }
}
void window_deleted() { --g_windows; }
void panel_made() { g_panels_made = true; }

int end_request(int, int) {
    if (g_screen == nullptr || g_windows.load() == 0 || g_shared.load() ||
        !pthread_equal(g_maker.load(), pthread_self()) || g_panels_made.load())
        return 0;
    if (!isendwin()) endwin();
    delscreen(g_screen);
    g_screen = nullptr;
    ++g_screen_number;
    g_windows = 0;
    return 0;
}

} // namespace vitrel::teardown

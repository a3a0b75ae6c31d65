// The module on two threads at once, as the engine runs requests side by side:
// one thread in curses mode drawing into a window while the other, never
// initialised, is refused by the guard, reads the constants and has misfits
// reported. The module takes no lock, so this holds only because the refused
// thread reaches no curses state and the module's own values are written once,
// at start-up; the ThreadSanitizer build checks that claim.
#include "tests/module/windows_engine.hpp"
#include "tests/support/guard_text.hpp"

#include <barrier>
#include <string>
#include <thread>

namespace {

using windows_engine::count_of;

class ModuleThreads : public windows_engine::Engine {};

constexpr int kRounds = 200;

TEST_F(ModuleThreads, CursesOnOneThreadWhileTheGuardRefusesTheOther) {
    std::barrier meet(2);
    struct Seen {
        std::string stdscr, key_f5, init, refresh, newwin, werase;
        int drawn = 0;
        size_t leaked = 99;
    };
    Seen in_curses, refused;

    std::thread curses_thread([&] {
        ulex::set_location("curses.ulx", 1);
        ulex::request_start();
        ulex_value init = call("vitrel_init");
        in_curses.init = ulex::value_dump(init);
        const ulex_value *stdscr = ulex::find_constant("STDSCR");
        in_curses.stdscr = stdscr ? ulex::value_dump(*stdscr) : "none";
        ulex_value window = call("vitrel_newwin", {5, 20, 0, 0});
        meet.arrive_and_wait();
        // Guarded and unguarded functions, on the standard screen and a window.
        for (int i = 0; i < kRounds; ++i)
            if (integer("vitrel_move", {0, i % 20}) == 0 && integer("vitrel_addstr", {"s"}) == 0 &&
                integer("vitrel_mvwaddstr", {window, 1, i % 20, "w"}) == 0 &&
                integer("vitrel_wrefresh", {window}) == 0)
                ++in_curses.drawn;
        meet.arrive_and_wait();
        EXPECT_EQ(kind_of("vitrel_delwin", {window}), ULEX_TAG_TRUE);
        ulex::value_release(window);
        // endwin reports ERR here, with no terminal modes to restore, but
        // leaves curses mode all the same.
        call("vitrel_end");
        EXPECT_EQ(integer("vitrel_isendwin"), 1);
        in_curses.leaked = ulex::request_end();
    });

    std::thread refused_thread([&] {
        ulex::set_location("refused.ulx", 2);
        ulex::request_start();
        meet.arrive_and_wait();
        for (int i = 0; i < kRounds; ++i) {
            refused.refresh = ulex::value_dump(call("vitrel_refresh"));
            refused.newwin = ulex::value_dump(call("vitrel_newwin", {5, 20, 0, 0}));
            refused.werase = ulex::value_dump(call("vitrel_werase", {7}));
            const ulex_value *key = ulex::find_constant("VITREL_KEY_F5");
            refused.key_f5 = key ? ulex::value_dump(*key) : "none";
            const ulex_value *stdscr = ulex::find_constant("STDSCR");
            refused.stdscr = stdscr ? ulex::value_dump(*stdscr) : "none";
        }
        meet.arrive_and_wait();
        refused.leaked = ulex::request_end();
    });

    curses_thread.join();
    refused_thread.join();

    EXPECT_EQ(in_curses.init, "null");
    EXPECT_EQ(in_curses.stdscr, "resource(1, vitrel_window)");
    EXPECT_EQ(in_curses.drawn, kRounds);
    EXPECT_EQ(in_curses.leaked, 0u);

    EXPECT_EQ(refused.refresh, "bool(false)");
    EXPECT_EQ(refused.newwin, "bool(false)");
    EXPECT_EQ(refused.werase, "null");
    EXPECT_EQ(refused.key_f5, "int(269)");
    EXPECT_EQ(refused.stdscr, "none") << "STDSCR is registered only on an initialised thread";
    EXPECT_EQ(refused.leaked, 0u);

    // Every diagnostic is the refused thread's, at its own position.
    std::string log = diagnostics();
    std::string guard = std::string(support::kGuardText) + "\n";
    EXPECT_EQ(count_of(log, "refused.ulx:2: warning: vitrel_refresh(): " + guard), size_t{kRounds});
    EXPECT_EQ(count_of(log, "refused.ulx:2: warning: vitrel_newwin(): " + guard), size_t{kRounds});
    EXPECT_EQ(count_of(log, "refused.ulx:2: warning: vitrel_werase(): "), size_t{kRounds});
    EXPECT_EQ(count_of(log, "\n"), size_t{3 * kRounds}) << log;
    EXPECT_EQ(count_of(log, "curses.ulx"), 0u) << log;
}

} // namespace

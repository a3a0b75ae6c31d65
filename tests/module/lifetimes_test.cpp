// Window lifetimes: a window is deleted exactly once, when the last of its
// owning handle, its panel and its borrowed handles goes, in whatever order and
// by whatever means they go, the request's end included; the standard screen
// never is. newwin, newpad and delwin are wrapped here to count the deletions
// and to see whether a panel still shows the window; after each step the
// remaining handles are used, so the sanitizer build also catches the module
// itself reaching a deleted window.
#include "module/curses.hpp"
#include "tests/module/windows_engine.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A deleted window, with its size at the time to tell which one it was, and
// whether a panel in the stack still showed it (curses would then draw from
// freed memory, which the sanitizer cannot see inside the curses library).
struct Deleted {
    int rows, cols;
    bool in_a_panel;
};
std::vector<Deleted> deleted_windows;
std::vector<WINDOW *> live_windows; // made with newwin or newpad, not yet deleted
std::vector<WINDOW *> deletion_order;

bool shown_in_a_panel(const WINDOW *window) {
    for (PANEL *p = panel_above(nullptr); p != nullptr; p = panel_above(p))
        if (panel_window(p) == window) return true;
    return false;
}

} // namespace

// Every newwin, newpad and delwin in this program passes through here, the
// loaded module's too: the program links ncurses (getmaxy), so it exports
// these definitions.
extern "C" WINDOW *newwin(int rows, int cols, int top, int left) {
    static auto real =
        reinterpret_cast<WINDOW *(*)(int, int, int, int)>(dlsym(RTLD_NEXT, "newwin"));
    WINDOW *window = real(rows, cols, top, left);
    if (window != nullptr) live_windows.push_back(window);
    return window;
}

extern "C" WINDOW *newpad(int rows, int cols) {
    static auto real = reinterpret_cast<WINDOW *(*)(int, int)>(dlsym(RTLD_NEXT, "newpad"));
    WINDOW *window = real(rows, cols);
    if (window != nullptr) live_windows.push_back(window);
    return window;
}

std::vector<WINDOW *> refused_deletions; // delwin gave ERR: a window with subwindows left

// The subwindows made with derwin, subwin and subpad, and their copies.
extern "C" WINDOW *derwin(WINDOW *parent, int rows, int cols, int y, int x) {
    static auto real =
        reinterpret_cast<WINDOW *(*)(WINDOW *, int, int, int, int)>(dlsym(RTLD_NEXT, "derwin"));
    WINDOW *window = real(parent, rows, cols, y, x);
    if (window != nullptr) live_windows.push_back(window);
    return window;
}

extern "C" int delwin(WINDOW *window) {
    static auto real = reinterpret_cast<int (*)(WINDOW *)>(dlsym(RTLD_NEXT, "delwin"));
    deleted_windows.push_back({getmaxy(window), getmaxx(window), shown_in_a_panel(window)});
    std::erase(live_windows, window);
    deletion_order.push_back(window);
    int deleted = real(window);
    if (deleted == ERR) refused_deletions.push_back(window);
    return deleted;
}

namespace {

enum Holder { kOwner, kPanel, kFirstBorrowed, kSecondBorrowed, kHolders };
const char *const kHolderNames[kHolders] = {"owner", "panel", "borrowed 1", "borrowed 2"};

// A holder goes by its delete function, or when the script drops its value.
enum class Way { Delete, Drop };

struct Step {
    Holder holder;
    Way way;
};

// The holders let go in this order; the others are left to the end of the run.
using Case = std::vector<Step>;

std::string describe(const Case &c) {
    std::string text;
    for (const Step &s : c)
        text += std::string(kHolderNames[s.holder]) +
                (s.way == Way::Delete ? " deleted, " : " dropped, ");
    return text + "the rest at the end of the run";
}

// Every ordered choice of holders, each going either way: 633 cases.
void extend(Case &prefix, std::vector<Case> &out) {
    out.push_back(prefix);
    for (int h = 0; h < kHolders; ++h) {
        auto holder = static_cast<Holder>(h);
        if (std::any_of(prefix.begin(), prefix.end(),
                        [&](const Step &s) { return s.holder == holder; }))
            continue;
        for (Way way : {Way::Delete, Way::Drop}) {
            prefix.push_back({holder, way});
            extend(prefix, out);
            prefix.pop_back();
        }
    }
}

std::vector<Case> every_case() {
    std::vector<Case> cases;
    Case prefix;
    extend(prefix, cases);
    return cases;
}

class Lifetimes : public windows_engine::Engine {
  protected:
    // Makes a window (or takes STDSCR), a panel on it and two borrowed handles,
    // lets go of them as the case says, using what is left after each step,
    // and ends the run.
    void run_case(const Case &c, bool on_standard_screen) {
        SCOPED_TRACE(describe(c));
        ulex::request_start();
        ulex_value init = call("vitrel_init");
        ulex::value_release(init);
        ulex_value held[kHolders];
        if (on_standard_screen)
            ulex::value_copy(held[kOwner], *ulex::find_constant("STDSCR"));
        else
            held[kOwner] = call("vitrel_newwin", {6, 20, 3, 4});
        held[kPanel] = call("vitrel_new_panel", {held[kOwner]});
        held[kFirstBorrowed] = call("vitrel_panel_window", {held[kPanel]});
        held[kSecondBorrowed] = call("vitrel_panel_window", {held[kPanel]});
        for (const ulex_value &h : held) ASSERT_EQ(h.type_info, ULEX_TAG_RESOURCE);
        deleted_windows.clear();

        bool open[kHolders] = {true, true, true, true};
        for (const Step &step : c) {
            SCOPED_TRACE(kHolderNames[step.holder]);
            if (step.way == Way::Delete) {
                const char *deleter = step.holder == kPanel ? "vitrel_del_panel" : "vitrel_delwin";
                EXPECT_EQ(kind_of(deleter, {held[step.holder]}), ULEX_TAG_TRUE);
                EXPECT_EQ(kind_of(step.holder == kPanel ? "vitrel_top_panel" : "vitrel_werase",
                                  {held[step.holder]}),
                          ULEX_TAG_FALSE)
                    << "a deleted handle";
            }
            ulex::value_release(held[step.holder]);
            open[step.holder] = false;
            bool any_open = std::find(std::begin(open), std::end(open), true) != std::end(open);
            size_t expected = any_open || on_standard_screen ? 0 : 1;
            EXPECT_EQ(deleted_windows.size(), expected);
            use_open_handles(held, open);
        }
        EXPECT_EQ(ulex::request_end(), 0u) << "request memory left over";
        ASSERT_EQ(deleted_windows.size(), on_standard_screen ? 0u : 1u)
            << "deleted exactly once by the end of the run";
        if (!on_standard_screen) {
            EXPECT_EQ(deleted_windows[0].rows, 6);
            EXPECT_EQ(deleted_windows[0].cols, 20);
            EXPECT_FALSE(deleted_windows[0].in_a_panel);
        }
        for (ulex_value &h : held) ulex::value_release(h); // dead handles, or already null
    }

    // Draws through every open window handle and redraws the panel stack, so a
    // window deleted too early is touched.
    void use_open_handles(ulex_value (&held)[kHolders], const bool (&open)[kHolders]) {
        for (Holder h : {kOwner, kFirstBorrowed, kSecondBorrowed}) {
            if (!open[h]) continue;
            EXPECT_EQ(integer("vitrel_werase", {held[h]}), 0) << kHolderNames[h];
            EXPECT_EQ(integer("vitrel_waddstr", {held[h], "drawn"}), 0) << kHolderNames[h];
            EXPECT_EQ(integer("vitrel_wnoutrefresh", {held[h]}), 0) << kHolderNames[h];
        }
        if (open[kPanel]) {
            EXPECT_EQ(integer("vitrel_top_panel", {held[kPanel]}), 0);
            EXPECT_EQ(integer("vitrel_move_panel", {held[kPanel], 0, 0}), 0);
        }
        ulex_value drawn = call("vitrel_update_panels");
        EXPECT_EQ(drawn.type_info, ULEX_TAG_NULL);
        EXPECT_EQ(integer("vitrel_doupdate"), 0);
        EXPECT_EQ(integer("vitrel_refresh"), 0) << "the standard screen works throughout";
    }
};

TEST_F(Lifetimes, AWindowIsDeletedOnceWhenItsLastHolderGoesInEveryOrder) {
    std::vector<Case> cases = every_case();
    ASSERT_EQ(cases.size(), 633u);
    for (const Case &c : cases) {
        run_case(c, false);
        if (HasFailure()) break;
    }
}

TEST_F(Lifetimes, TheStandardScreenIsNeverDeletedWhateverGoesFirst) {
    for (const Case &c : every_case()) {
        run_case(c, true);
        if (HasFailure()) break;
    }
}

// A window, its subwindow, the subwindow's own subwindow and a panel on the
// subwindow, let go in every order either way: a parent is deleted only after
// its last subwindow (curses keeps a subwindow's cells in its parent's memory,
// and refuses to delete a window that still has subwindows), each once.
constexpr int kTop = 0, kChild = 1, kGrandchild = 2, kChildPanel = 3, kFamily = 4;
const char *const kFamilyNames[kFamily] = {"window", "subwindow", "its subwindow",
                                           "panel on the subwindow"};

TEST_F(Lifetimes, AParentWindowOutlivesItsSubwindowsInEveryOrder) {
    for (const Case &c : every_case()) {
        std::string trace;
        for (const Step &s : c)
            trace += std::string(kFamilyNames[s.holder]) +
                     (s.way == Way::Delete ? " deleted, " : " dropped, ");
        SCOPED_TRACE(trace + "the rest at the end of the run");
        ulex::request_start();
        ulex_value init = call("vitrel_init");
        ulex::value_release(init);
        ulex_value held[kFamily];
        held[kTop] = call("vitrel_newwin", {10, 30, 2, 2});
        held[kChild] = call("vitrel_derwin", {held[kTop], 6, 20, 1, 1});
        held[kGrandchild] = call("vitrel_derwin", {held[kChild], 3, 10, 1, 1});
        held[kChildPanel] = call("vitrel_new_panel", {held[kChild]});
        for (const ulex_value &h : held) ASSERT_EQ(h.type_info, ULEX_TAG_RESOURCE);
        WINDOW *windows[] = {live_windows.end()[-3], live_windows.end()[-2],
                             live_windows.end()[-1]};
        deletion_order.clear();
        refused_deletions.clear();
        for (const Step &step : c) {
            if (step.way == Way::Delete) {
                const char *deleter =
                    step.holder == kChildPanel ? "vitrel_del_panel" : "vitrel_delwin";
                EXPECT_EQ(kind_of(deleter, {held[step.holder]}), ULEX_TAG_TRUE);
            }
            ulex::value_release(held[step.holder]);
            // What is left still draws: the sanitizer sees a window reached
            // through a parent deleted too early.
            for (int f : {kTop, kChild, kGrandchild}) {
                if (held[f].type_info == ULEX_TAG_RESOURCE) {
                    EXPECT_EQ(integer("vitrel_waddstr", {held[f], "x"}), 0);
                }
            }
            if (held[kChildPanel].type_info == ULEX_TAG_RESOURCE) {
                EXPECT_EQ(integer("vitrel_top_panel", {held[kChildPanel]}), 0);
            }
            ulex_value drawn = call("vitrel_update_panels");
            ulex::value_release(drawn);
        }
        EXPECT_EQ(ulex::request_end(), 0u) << "request memory left over";
        EXPECT_EQ(deletion_order, (std::vector<WINDOW *>{windows[2], windows[1], windows[0]}))
            << "children first, each once";
        EXPECT_TRUE(refused_deletions.empty());
        for (ulex_value &h : held) ulex::value_release(h);
        if (HasFailure()) break;
    }
}

// A copy of a subwindow keeps the subwindow's parent too: ncurses gives the
// copy the subwindow's place in the parent, and refuses to delete a parent
// that a window still names.
TEST_F(Lifetimes, ACopyOfASubwindowKeepsItsParent) {
    ulex::request_start();
    ulex_value init = call("vitrel_init");
    ulex::value_release(init);
    ulex_value window = call("vitrel_newwin", {8, 20, 0, 0});
    ulex_value child = call("vitrel_derwin", {window, 4, 10, 1, 1});
    ulex_value copy = call("vitrel_dupwin", {child});
    ASSERT_EQ(copy.type_info, ULEX_TAG_RESOURCE);
    deleted_windows.clear();
    refused_deletions.clear();
    EXPECT_EQ(kind_of("vitrel_delwin", {window}), ULEX_TAG_TRUE);
    EXPECT_EQ(kind_of("vitrel_delwin", {child}), ULEX_TAG_TRUE);
    ASSERT_EQ(deleted_windows.size(), 1u) << "the subwindow only";
    EXPECT_EQ(deleted_windows[0].rows, 4);
    EXPECT_EQ(integer("vitrel_waddstr", {copy, "still here"}), 0);
    EXPECT_EQ(integer("vitrel_wnoutrefresh", {copy}), 0);
    ulex::value_release(copy);
    ASSERT_EQ(deleted_windows.size(), 3u) << "the copy, then the parent";
    EXPECT_EQ(deleted_windows[2].rows, 8);
    EXPECT_TRUE(refused_deletions.empty());
    for (ulex_value *v : {&window, &child}) ulex::value_release(*v);
    EXPECT_EQ(ulex::request_end(), 0u);
}

// The panel's hold moves with replace_panel: the old window goes as soon as
// its own handle does, the new one stays until the panel lets go of it.
TEST_F(Lifetimes, ReplacingAPanelsWindowMovesThePanelsHold) {
    ulex::request_start();
    ulex_value init = call("vitrel_init");
    ulex::value_release(init);
    ulex_value first = call("vitrel_newwin", {4, 10, 0, 0});
    ulex_value second = call("vitrel_newwin", {5, 12, 5, 5});
    ulex_value panel = call("vitrel_new_panel", {first});
    ASSERT_EQ(panel.type_info, ULEX_TAG_RESOURCE);
    deleted_windows.clear();

    EXPECT_EQ(integer("vitrel_replace_panel", {panel, second}), 0);
    EXPECT_EQ(integer("vitrel_replace_panel", {panel, second}), 0) << "the same window again";
    EXPECT_EQ(kind_of("vitrel_delwin", {first}), ULEX_TAG_TRUE);
    ASSERT_EQ(deleted_windows.size(), 1u) << "no panel shows the first window any more";
    EXPECT_EQ(deleted_windows[0].rows, 4);
    EXPECT_FALSE(deleted_windows[0].in_a_panel);
    EXPECT_EQ(kind_of("vitrel_delwin", {second}), ULEX_TAG_TRUE);
    EXPECT_EQ(deleted_windows.size(), 1u) << "the panel still shows the second window";
    ulex_value drawn = call("vitrel_update_panels");
    EXPECT_EQ(drawn.type_info, ULEX_TAG_NULL);
    EXPECT_EQ(integer("vitrel_doupdate"), 0);
    EXPECT_EQ(kind_of("vitrel_del_panel", {panel}), ULEX_TAG_TRUE);
    ASSERT_EQ(deleted_windows.size(), 2u);
    EXPECT_EQ(deleted_windows[1].rows, 5);
    EXPECT_FALSE(deleted_windows[1].in_a_panel);

    for (ulex_value *v : {&first, &second, &panel}) ulex::value_release(*v);
    EXPECT_EQ(ulex::request_end(), 0u);
    EXPECT_EQ(deleted_windows.size(), 2u);
}

// A window shown by two panels, and a panel given its own window back.
TEST_F(Lifetimes, AWindowInTwoPanelsOutlivesBoth) {
    ulex::request_start();
    ulex_value init = call("vitrel_init");
    ulex::value_release(init);
    ulex_value window = call("vitrel_newwin", {4, 10, 0, 0});
    ulex_value lower = call("vitrel_new_panel", {window});
    ulex_value upper = call("vitrel_new_panel", {window});
    deleted_windows.clear();
    EXPECT_EQ(kind_of("vitrel_delwin", {window}), ULEX_TAG_TRUE);
    EXPECT_EQ(kind_of("vitrel_del_panel", {upper}), ULEX_TAG_TRUE);
    EXPECT_TRUE(deleted_windows.empty());
    ulex_value borrowed = call("vitrel_panel_window", {lower});
    EXPECT_EQ(integer("vitrel_replace_panel", {lower, borrowed}), 0);
    EXPECT_EQ(kind_of("vitrel_del_panel", {lower}), ULEX_TAG_TRUE);
    EXPECT_TRUE(deleted_windows.empty()) << "the borrowed handle still holds it";
    EXPECT_EQ(integer("vitrel_werase", {borrowed}), 0);
    for (ulex_value *v : {&window, &lower, &upper, &borrowed}) ulex::value_release(*v);
    EXPECT_EQ(deleted_windows.size(), 1u);
    EXPECT_EQ(ulex::request_end(), 0u);
}

// Many windows: some deleted, some dropped, the rest held to the end of the
// run, where their destructors delete them in the order the host destroys
// the remaining resources, newest first. Each window is deleted once.
TEST_F(Lifetimes, EveryWindowHeldToTheEndIsDeletedOnceNewestFirst) {
    ulex::request_start();
    ulex_value init = call("vitrel_init");
    ulex::value_release(init);
    deleted_windows.clear();
    live_windows.clear();
    std::vector<ulex_value> held;
    std::vector<std::pair<int, int>> made;
    for (int i = 0; i < 200; ++i) {
        int rows = 1 + i % 20, cols = 1 + i / 20;
        held.push_back(i % 10 == 0 ? call("vitrel_newpad", {rows + 100, cols})
                                   : call("vitrel_newwin", {rows, cols, 0, 0}));
        ASSERT_EQ(held.back().type_info, ULEX_TAG_RESOURCE) << i;
        made.emplace_back(i % 10 == 0 ? rows + 100 : rows, cols);
    }
    for (size_t i = 0; i < held.size(); i += 4)
        EXPECT_EQ(kind_of("vitrel_delwin", {held[i]}), ULEX_TAG_TRUE);
    for (size_t i = 1; i < held.size(); i += 4) ulex::value_release(held[i]);
    EXPECT_EQ(deleted_windows.size(), 100u);

    std::vector<WINDOW *> remaining = live_windows;
    deletion_order.clear();
    EXPECT_EQ(ulex::request_end(), 0u);
    std::reverse(remaining.begin(), remaining.end());
    EXPECT_EQ(deletion_order, remaining) << "the rest newest first";
    EXPECT_NE(stdscr, nullptr) << "the screen stays";
    for (ulex_value &h : held) ulex::value_release(h);
    std::vector<std::pair<int, int>> deleted;
    for (const Deleted &d : deleted_windows) deleted.emplace_back(d.rows, d.cols);
    std::sort(made.begin(), made.end());
    std::sort(deleted.begin(), deleted.end());
    EXPECT_EQ(deleted, made) << "each window deleted exactly once";
}

// A request's end does no curses work: the next request on this thread
// passes the guard before any vitrel_init, on the same screen, still in
// curses mode.
TEST_F(Lifetimes, TheNextRequestFindsTheScreenAsTheLastOneLeftIt) {
    ulex::request_start();
    ulex_value init = call("vitrel_init");
    ulex_value window = call("vitrel_newwin", {2, 2, 0, 0});
    WINDOW *standard_screen = stdscr;
    EXPECT_EQ(ulex::request_end(), 0u);
    ulex::value_release(window);
    EXPECT_FALSE(isendwin());

    ulex::request_start();
    EXPECT_EQ(integer("vitrel_refresh"), 0);
    EXPECT_EQ(integer("vitrel_isendwin"), 0);
    EXPECT_EQ(diagnostics().find("You must initialize vitrel"), std::string::npos);
    EXPECT_EQ(stdscr, standard_screen) << "no new screen";
    init = call("vitrel_init");
    window = call("vitrel_newwin", {2, 2, 0, 0});
    EXPECT_EQ(integer("vitrel_waddstr", {window, "ok"}), 0);
    EXPECT_EQ(integer("vitrel_wrefresh", {window}), 0);
    EXPECT_EQ(ulex::request_end(), 0u);
    ulex::value_release(window);
}

} // namespace

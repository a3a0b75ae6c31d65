// Panels: what the stack shows on an emulated terminal as panels are raised,
// hidden, shown, moved and given other windows; and, through the engine in
// this process, the stack walkers and the one handle each panel has.
#include "tests/module/windows_engine.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

using screen::exited;
using screen::Screen;

// Panel a (window 5x20 at 2,2, all 'a') under panel b (5x20 at 4,10, all 'b');
// after each change the stack is drawn and the script waits for a key.
TEST(PanelScreen, TheStackShowsWhatLiesOnTop) {
    // Each step call is handed the result of a change already made, so the panels have changed
    // before the status text is written; update_panels then composes the stack and doupdate sends
    // it to the terminal. The getch at the end holds that picture still until the test sends a
    // key.
    Screen s({ULEX_BIN_DIR "/ulex", "-r", R"(
vitrel_init()
vitrel_refresh()
fn filled(rows, cols, top, left, ch) {
    let w = vitrel_newwin(rows, cols, top, left)
    let line = ""
    let c = 0
    while c < cols { line = line .. ch; c = c + 1 }
    let r = 0
    while r < rows { vitrel_mvwaddstr(w, r, 0, line); r = r + 1 }
    return w
}
fn step(n, result) {
    vitrel_mvwaddstr(STDSCR, 23, 0, "step " .. n .. " " .. result .. "  ")
    vitrel_update_panels()
    vitrel_doupdate()
    vitrel_getch()
}
let a = filled(5, 20, 2, 2, "a")
let b = filled(5, 20, 4, 10, "b")
let pa = vitrel_new_panel(a)
let pb = vitrel_new_panel(b)
step(1, (vitrel_panel_below(null) == pb) .. " " .. (vitrel_panel_above(pa) == pb))
step(2, vitrel_top_panel(pa))
step(3, vitrel_hide_panel(pa))
step(4, vitrel_show_panel(pa))
step(5, vitrel_move_panel(pb, 12, 40))
let c = filled(5, 20, 0, 0, "c")
step(6, vitrel_replace_panel(pa, c))
vitrel_move_panel(pb, 2, 5)
step(7, vitrel_bottom_panel(pa))
step(8, vitrel_move_panel(pb, 30, 30))
vitrel_end()
)"});
    auto at = [&](int row, int col) { return s.cell(row, col).chars; };
    // The key releases the getch of the previous step, and the script runs on to step n. The 0 is
    // the panel call's success result, so a failed call shows up here as a wait that does not
    // succeed. Steps 1 and 8 show other results and are waited for directly.
    auto next = [&](int n) {
        s.send("k");
        return s.wait_for_row(23, "step " + std::to_string(n) + " 0");
    };

    // Window a covers rows 2 to 6 and columns 2 to 21, b rows 4 to 8 and columns 10 to 29. They
    // overlap in rows 4 to 6, columns 10 to 21, so cell 5,12 tells which one is on top, while 3,3
    // and 8,28 belong to one window alone.
    ASSERT_TRUE(s.wait_for_row(23, "step 1 true true")) << "the walkers give the makers' handles";
    EXPECT_EQ(at(3, 3), "a");
    EXPECT_EQ(at(5, 12), "b") << "the later panel lies on top";
    EXPECT_EQ(at(8, 28), "b");
    EXPECT_EQ(at(6, 2), "a");

    // Cell 6,21 is a's bottom right corner and lies inside the overlap; 7,22 is just past it,
    // where b still shows.
    ASSERT_TRUE(next(2));
    EXPECT_EQ(at(5, 12), "a") << "raised";
    EXPECT_EQ(at(6, 21), "a");
    EXPECT_EQ(at(7, 22), "b");

    ASSERT_TRUE(next(3));
    EXPECT_EQ(at(3, 3), " ") << "hidden";
    EXPECT_EQ(at(5, 12), "b");

    ASSERT_TRUE(next(4));
    EXPECT_EQ(at(3, 3), "a");
    EXPECT_EQ(at(5, 12), "a") << "shown again, on top";

    // At its new place b covers rows 12 to 16 and columns 40 to 59, so the two cells checked there
    // are its opposite corners.
    ASSERT_TRUE(next(5));
    EXPECT_EQ(at(8, 28), " ") << "b has moved away";
    EXPECT_EQ(at(12, 40), "b");
    EXPECT_EQ(at(16, 59), "b");
    EXPECT_EQ(at(5, 12), "a");

    // Window c was made at 0,0 and covers rows 0 to 4 and columns 0 to 19. Cell 6,21 was a's
    // corner and must turn blank, since neither c nor the moved b reaches it.
    ASSERT_TRUE(next(6));
    EXPECT_EQ(at(0, 0), "c") << "the panel shows its new window where that window lies";
    EXPECT_EQ(at(4, 19), "c");
    EXPECT_EQ(at(6, 21), " ") << "the old window is no longer shown";

    // Before this step the script also moves b to 2,5, with no step of its own. It then covers
    // rows 2 to 6 and columns 5 to 24, so 3,6 lies in both windows and 1,1 in c alone.
    ASSERT_TRUE(next(7));
    EXPECT_EQ(at(3, 6), "b") << "b over c once c's panel is at the bottom";
    EXPECT_EQ(at(1, 1), "c");

    s.send("k");
    ASSERT_TRUE(s.wait_for_row(23, "step 8 -1")) << "a move off the screen fails";
    EXPECT_EQ(at(3, 6), "b") << "and leaves the panel where it was";
    // The last key ends the wait in step 8; the script then calls vitrel_end and runs out.
    s.send("k");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), exited(0));
}

// Runs the module's functions in this process, inside one request with curses mode started. Values
// the tests hold on to are collected in held_, so a test can stop early at a failed ASSERT and
// still have them released in TearDown.
class Panels : public windows_engine::Engine {
  protected:
    void SetUp() override {
        Engine::SetUp();
        ulex::request_start();
        ulex_value init = call("vitrel_init");
        ulex::value_release(init);
    }
    // The order is the reverse of SetUp. The held values go first, while the request is still
    // open, and request_end must then return 0.
    void TearDown() override {
        for (ulex_value &v : held_) ulex::value_release(v);
        EXPECT_EQ(ulex::request_end(), 0u);
        Engine::TearDown();
    }

    // A result the fixture releases at the end of the test.
    const ulex_value &keep(ulex_value v) {
        held_.push_back(v);
        return held_.back();
    }
    // The window's handle is kept as well as the panel's, so both last until the end of the test.
    // Only the panel is returned.
    const ulex_value &panel_on_new_window(int rows = 4, int cols = 10) {
        const ulex_value &w = keep(call("vitrel_newwin", {rows, cols, 1, 1}));
        return keep(call("vitrel_new_panel", {w}));
    }
    // The resource a walker returns from a panel (or from null), or null for false.
    ulex_resource *walk(const char *walker, const ulex_value *from) {
        // From null, vitrel_panel_above gives the bottom of the stack and vitrel_panel_below the
        // top; from a panel they give its neighbour on that side.
        ulex_value found = from != nullptr ? call(walker, {*from}) : call(walker, {nullptr});
        if (found.type_info == ULEX_TAG_FALSE) return nullptr;
        EXPECT_EQ(found.type_info, ULEX_TAG_RESOURCE) << walker;
        // The walker's value carries a reference of its own. Keeping it balances that reference in
        // TearDown and leaves the returned pointer valid until then.
        keep(found);
        return found.value.res;
    }

    // A deque, because adding at its end leaves references to earlier elements valid. The tests
    // hold references from keep across many later calls, and a vector would invalidate them when
    // it grows.
    std::deque<ulex_value> held_;
};

TEST_F(Panels, WalkersOnAnEmptyStackAndOnOnePanel) {
    EXPECT_EQ(walk("vitrel_panel_above", nullptr), nullptr);
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), nullptr);
    const ulex_value &a = panel_on_new_window();
    EXPECT_EQ(walk("vitrel_panel_above", nullptr), a.value.res);
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), a.value.res);
    // Reaching the end of the stack is an ordinary false and raises no warning, as the empty
    // diagnostics below confirm.
    EXPECT_EQ(walk("vitrel_panel_above", &a), nullptr);
    EXPECT_EQ(walk("vitrel_panel_below", &a), nullptr);
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(Panels, WalkersFollowTheStackAndSkipHiddenPanels) {
    const ulex_value &a = panel_on_new_window();
    const ulex_value &b = panel_on_new_window();
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), b.value.res) << "the top";
    EXPECT_EQ(walk("vitrel_panel_above", nullptr), a.value.res) << "the bottom";
    EXPECT_EQ(walk("vitrel_panel_above", &a), b.value.res);
    EXPECT_EQ(walk("vitrel_panel_below", &b), a.value.res);

    // From bottom to top the stack goes from a, b to b alone, then b, a once a is shown again, a,
    // b after vitrel_bottom_panel and b, a after vitrel_top_panel.
    EXPECT_EQ(integer("vitrel_hide_panel", {a}), 0);
    EXPECT_EQ(walk("vitrel_panel_above", nullptr), b.value.res);
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), b.value.res);
    EXPECT_EQ(walk("vitrel_panel_below", &b), nullptr);
    EXPECT_EQ(walk("vitrel_panel_above", &a), nullptr) << "a hidden panel has no neighbours";

    EXPECT_EQ(integer("vitrel_show_panel", {a}), 0);
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), a.value.res) << "shown on top";
    EXPECT_EQ(walk("vitrel_panel_above", &b), a.value.res);
    EXPECT_EQ(integer("vitrel_bottom_panel", {a}), 0);
    EXPECT_EQ(walk("vitrel_panel_above", nullptr), a.value.res);
    EXPECT_EQ(integer("vitrel_top_panel", {a}), 0);
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), a.value.res);
}

// The walker's value is the maker's handle with one more reference: deleting
// the panel through either leaves the other holding a deleted handle.
TEST_F(Panels, AWalkerGivesThePanelsOneHandleAndDeletingEitherDeletesBoth) {
    for (bool through_walker : {true, false}) {
        SCOPED_TRACE(through_walker ? "deleted through the walker's value" : "through the maker's");
        const ulex_value &made = panel_on_new_window();
        // Read before the walk, so that the comparison below sees just the reference the walker
        // adds.
        uint32_t references = made.value.res->refcount;
        ulex_value walked = call("vitrel_panel_below", {nullptr});
        ASSERT_EQ(walked.type_info, ULEX_TAG_RESOURCE);
        EXPECT_EQ(walked.value.res, made.value.res);
        EXPECT_EQ(made.value.res->refcount, references + 1);
        const ulex_value &other = keep(walked);

        EXPECT_EQ(kind_of("vitrel_del_panel", {through_walker ? other : made}), ULEX_TAG_TRUE);
        const ulex_value &left = through_walker ? made : other;
        for (const char *fn : {"vitrel_top_panel", "vitrel_bottom_panel", "vitrel_show_panel",
                               "vitrel_hide_panel", "vitrel_panel_window", "vitrel_panel_above",
                               "vitrel_panel_below", "vitrel_del_panel"})
            EXPECT_EQ(kind_of(fn, {left}), ULEX_TAG_FALSE) << fn;
        EXPECT_EQ(kind_of("vitrel_move_panel", {left, 1, 1}), ULEX_TAG_FALSE);
        // An open window as the second argument leaves the deleted panel as the one reason for the
        // refusal.
        const ulex_value &w = keep(call("vitrel_newwin", {2, 2, 0, 0}));
        EXPECT_EQ(kind_of("vitrel_replace_panel", {left, w}), ULEX_TAG_FALSE);
        EXPECT_EQ(walk("vitrel_panel_below", nullptr), nullptr) << "the panel left the stack";
        std::string log = diagnostics();
        // Eight calls in the loop plus move and replace. The same count is expected in both
        // passes, so diagnostics() has to return only what was raised since it was last read.
        EXPECT_EQ(windows_engine::count_of(log, "warning:"), 10u) << log;
        EXPECT_NE(log.find("vitrel_panel"), std::string::npos) << "names the kind:\n" << log;
    }
}

// Each call lends another handle on the same window; deleting the lent handles
// leaves the panel, the window and its owning handle as they were.
TEST_F(Panels, APanelsWindowIsLentAsBorrowedHandles) {
    const ulex_value &owner = keep(call("vitrel_newwin", {4, 10, 1, 1}));
    const ulex_value &panel = keep(call("vitrel_new_panel", {owner}));
    const ulex_value &first = keep(call("vitrel_panel_window", {panel}));
    const ulex_value &second = keep(call("vitrel_panel_window", {panel}));
    ASSERT_EQ(first.type_info, ULEX_TAG_RESOURCE);
    ASSERT_EQ(second.type_info, ULEX_TAG_RESOURCE);
    EXPECT_NE(first.value.res, second.value.res);
    EXPECT_NE(first.value.res, owner.value.res);

    // The text has 17 characters and the window 10 columns: ten fill row 0 and seven go on row 1,
    // which leaves the cursor at 1,7.
    EXPECT_EQ(integer("vitrel_waddstr", {first, "through the first"}), 0);
    ulex_value y = windows_engine::null_value(), x = windows_engine::null_value();
    ulex_value none = call("vitrel_getyx", {second, &y, &x});
    EXPECT_EQ(none.type_info, ULEX_TAG_NULL);
    EXPECT_EQ(y.value.lval, 1);
    EXPECT_EQ(x.value.lval, 7) << "one window: the second handle sees the first's writes";

    EXPECT_EQ(kind_of("vitrel_delwin", {first}), ULEX_TAG_TRUE);
    EXPECT_EQ(kind_of("vitrel_delwin", {second}), ULEX_TAG_TRUE);
    // The panel still answers and the window still takes text after both lent handles are gone;
    // the added character moves the cursor from column 7 to 8.
    EXPECT_EQ(integer("vitrel_top_panel", {panel}), 0);
    EXPECT_EQ(integer("vitrel_waddstr", {owner, "!"}), 0);
    none = call("vitrel_getyx", {owner, &y, &x});
    EXPECT_EQ(x.value.lval, 8);
    EXPECT_EQ(diagnostics(), "");
}

TEST_F(Panels, ReplacingWithADeletedWindowLeavesTheOldOne) {
    const ulex_value &old_window = keep(call("vitrel_newwin", {4, 10, 1, 1}));
    const ulex_value &panel = keep(call("vitrel_new_panel", {old_window}));
    const ulex_value &other = keep(call("vitrel_newwin", {6, 12, 2, 2}));
    EXPECT_EQ(kind_of("vitrel_delwin", {other}), ULEX_TAG_TRUE);
    EXPECT_EQ(kind_of("vitrel_replace_panel", {panel, other}), ULEX_TAG_FALSE);
    EXPECT_NE(diagnostics().find("warning: vitrel_replace_panel(): "), std::string::npos);
    // The two windows differ in size, so 4 by 10 rather than 6 by 12 shows that the panel kept its
    // old one.
    const ulex_value &shown = keep(call("vitrel_panel_window", {panel}));
    ulex_value rows = windows_engine::null_value(), cols = windows_engine::null_value();
    ulex_value none = call("vitrel_getmaxyx", {shown, &rows, &cols});
    EXPECT_EQ(none.type_info, ULEX_TAG_NULL);
    EXPECT_EQ(rows.value.lval, 4);
    EXPECT_EQ(cols.value.lval, 10);

    // A window handle first, where the panel goes: refused before the second is looked at.
    EXPECT_EQ(kind_of("vitrel_replace_panel", {old_window, panel}), ULEX_TAG_FALSE);
    // Both arguments are of the wrong kind here, so a single warning shows that checking stopped
    // at the first.
    EXPECT_EQ(windows_engine::count_of(diagnostics(), "warning:"), 1u);
}

// A panel over the standard screen is a panel like any other.
TEST_F(Panels, APanelOverTheStandardScreen) {
    const ulex_value &panel = keep(call("vitrel_new_panel", {*ulex::find_constant("STDSCR")}));
    ASSERT_EQ(panel.type_info, ULEX_TAG_RESOURCE);
    const ulex_value &window = keep(call("vitrel_panel_window", {panel}));
    ulex_value rows = windows_engine::null_value(), cols = windows_engine::null_value();
    call("vitrel_getmaxyx", {window, &rows, &cols});
    EXPECT_EQ(rows.value.lval, 24);
    EXPECT_EQ(cols.value.lval, 80);
    EXPECT_EQ(walk("vitrel_panel_below", nullptr), panel.value.res);
    EXPECT_EQ(integer("vitrel_hide_panel", {panel}), 0);
    EXPECT_EQ(integer("vitrel_show_panel", {panel}), 0);
    // Three arguments of different kinds still give the usual null, and the empty diagnostics at
    // the end show that no warning was raised for them.
    ulex_value drawn = call("vitrel_update_panels", {1, "ignored", nullptr});
    EXPECT_EQ(drawn.type_info, ULEX_TAG_NULL) << "arguments are ignored";
    EXPECT_EQ(integer("vitrel_doupdate"), 0);
    EXPECT_EQ(diagnostics(), "");
}

} // namespace

// Window and panel handles through the engine, in this process: each function
// takes only an open handle of its own kind, and the makers refuse what curses
// cannot or should not make. (Before vitrel_init: vitrel_windows_guard.ulx.)
#include "tests/module/windows_engine.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using windows_engine::count_of;
using windows_engine::null_value;

// A resource of another module, whose destructor counts its runs.
int foreign_destroyed = 0;
// Registered in SetUp as the foreign kind's destructor. The tests expect the counter still to be 0
// after the refused calls, so a function that closed another module's resource would show up as 1.
void destroy_foreign(ulex_resource *) { ++foreign_destroyed; }
// Only its address matters: it gives the foreign resource something to point at.
int foreign_thing = 0;

// Each test runs inside one request, opened in SetUp and closed in TearDown. Values a test wants
// to hold go through keep(), which makes the fixture responsible for releasing them; a value that
// bypasses it must be released by the test itself.
class Handles : public windows_engine::Engine {
  protected:
    void SetUp() override {
        Engine::SetUp();
        foreign_kind_ = moru_register_list_destructors_ex(destroy_foreign, nullptr, "foreign", 0);
        ulex::request_start();
        ulex_value foreign{};
        ulex_set_resource(&foreign, moru_register_resource(&foreign_thing, foreign_kind_));
        foreign_ = keep(foreign);
        // The counter is global and outlives a test, so whatever an earlier test's teardown added
        // is wiped here.
        foreign_destroyed = 0;
    }
    void TearDown() override {
        // Must come before request_end, which is expected to report nothing left over; a string or
        // handle still held at that point could spoil the 0.
        for (ulex_value &v : held_) ulex::value_release(v);
        EXPECT_EQ(ulex::request_end(), 0u);
        Engine::TearDown();
    }

    void init() {
        ulex_value r = call("vitrel_init");
        ulex::value_release(r);
    }
    // Takes over the caller's reference without adding one, so the caller must not release the
    // value too. The returned reference stays good until TearDown.
    const ulex_value &keep(ulex_value v) {
        held_.push_back(v);
        return held_.back();
    }
    // The result is kept unchecked: if the window could not be made, the reference is to the false
    // value the call gave.
    const ulex_value &window(int rows = 4, int cols = 10) {
        return keep(call("vitrel_newwin", {rows, cols, 1, 1}));
    }
    // The size getmaxyx reports, or {-1, -1} when the value is not a window.
    std::pair<int64_t, int64_t> size_of(const ulex_value &w) {
        ulex_value rows = null_value(), cols = null_value();
        ulex_value r = call("vitrel_getmaxyx", {w, &rows, &cols});
        // On success the function returns null and writes through the two references. Any other
        // result means a refusal, reported as the same {-1, -1} pair that Sizes uses.
        if (r.type_info != ULEX_TAG_NULL) return {-1, -1};
        return {rows.value.lval, cols.value.lval};
    }

    int foreign_kind_ = 0;
    ulex_value foreign_{};
    // A deque, because push_back leaves references to its existing elements valid. Tests hold
    // several references from keep() at once, and a vector would leave them dangling when it grew.
    std::deque<ulex_value> held_;
};

// Every function that takes a window handle first, with the integers after
// it (and a text last for the two that write strings).
struct WindowCall {
    const char *name;
    std::vector<int64_t> rest;
};
// The arguments after the handle are well formed, so the handle is the one thing left to refuse.
// vitrel_getyx and vitrel_getmaxyx are not listed because they need by-reference arguments; the
// test below calls them separately.
const std::vector<WindowCall> kWindowCalls = {
    {"vitrel_werase", {}},
    {"vitrel_wclear", {}},
    {"vitrel_wrefresh", {}},
    {"vitrel_wnoutrefresh", {}},
    {"vitrel_wgetch", {}},
    {"vitrel_wstandout", {}},
    {"vitrel_wstandend", {}},
    {"vitrel_wattrset", {0}},
    {"vitrel_wattron", {0}},
    {"vitrel_wattroff", {0}},
    {"vitrel_waddch", {65}},
    {"vitrel_whline", {0, 3}},
    {"vitrel_wvline", {0, 3}},
    {"vitrel_wborder", {0, 0, 0, 0, 0, 0, 0, 0}},
    {"vitrel_wscrl", {1}},
    {"vitrel_wsetscrreg", {0, 1}},
    {"vitrel_scrollok", {1}},
    {"vitrel_meta", {1}},
    {"vitrel_keypad", {1}},
    {"vitrel_prefresh", {0, 0, 0, 0, 1, 1}},
    {"vitrel_pnoutrefresh", {0, 0, 0, 0, 1, 1}},
    {"vitrel_mvwaddstr", {0, 0}},
    {"vitrel_waddstr", {}},
    {"vitrel_wmove", {0, 0}},
    {"vitrel_new_panel", {}},
    {"vitrel_delwin", {}},
};

TEST_F(Handles, WindowFunctionsTakeOnlyOpenWindowHandles) {
    init();
    const ulex_value &w = window();
    const ulex_value &panel = keep(call("vitrel_new_panel", {w}));
    const ulex_value &deleted = window();
    // Closes the handle while held_ still holds the value, which leaves a resource value whose
    // window handle is no longer open.
    ASSERT_EQ(kind_of("vitrel_delwin", {deleted}), ULEX_TAG_TRUE);
    // Reading the diagnostics also empties them, so the counts below start from nothing.
    diagnostics();
    struct Wrong {
        const char *what;
        const ulex_value &value;
    };
    for (const Wrong &wrong : {Wrong{"a panel handle", panel}, Wrong{"another module's", foreign_},
                               Wrong{"a deleted handle", deleted}}) {
        SCOPED_TRACE(wrong.what);
        for (const WindowCall &c : kWindowCalls) {
            std::vector<ulex_value> values(1);
            // The copy has its own reference, so the release after the call leaves the shared
            // wrong handle intact for the next function.
            ulex::value_copy(values[0], wrong.value);
            for (int64_t n : c.rest) {
                values.emplace_back();
                ulex_set_long(&values.back(), n);
            }
            // Matches vitrel_waddstr and vitrel_mvwaddstr but not vitrel_waddch. The latter of the
            // two is thus called with the handle, 0, 0 and "text".
            if (std::string(c.name).find("addstr") != std::string::npos) {
                values.push_back(null_value());
                ulex::value_set_string(values.back(), "text");
            }
            ulex_value r = null_value();
            EXPECT_TRUE(support::call_by_name(c.name, values.data(),
                                              static_cast<uint32_t>(values.size()), r));
            // False, not null: null is the answer when the arguments themselves do not parse, as a
            // later test checks.
            EXPECT_EQ(r.type_info, ULEX_TAG_FALSE) << c.name;
            for (ulex_value &v : values) ulex::value_release(v);
            std::string log = diagnostics();
            EXPECT_EQ(count_of(log, "warning: " + std::string(c.name) + "(): "), 1u) << log;
            EXPECT_NE(log.find("vitrel_window"), std::string::npos) << "names the kind: " << log;
        }
        // The outputs start as strings, so a write made before the handle was checked would
        // replace them and be noticed.
        ulex_value y = null_value(), x = null_value();
        ulex::value_set_string(y, "row");
        ulex::value_set_string(x, "column");
        for (const char *fn : {"vitrel_getyx", "vitrel_getmaxyx"}) {
            EXPECT_EQ(kind_of(fn, {wrong.value, &y, &x}), ULEX_TAG_FALSE) << fn;
            EXPECT_EQ(ulex::value_string(y), "row") << "left untouched";
            EXPECT_EQ(ulex::value_string(x), "column");
        }
        ulex::value_release(y);
        ulex::value_release(x);
        // Drops the warnings of the two calls above before the next wrong handle is tried.
        diagnostics();
    }
    // The panel handle has by now been passed to vitrel_delwin among the others, and must still
    // work.
    EXPECT_EQ(integer("vitrel_top_panel", {panel}), 0) << "the panel is untouched";
    EXPECT_EQ(foreign_destroyed, 0);
}

TEST_F(Handles, PanelFunctionsTakeOnlyOpenPanelHandles) {
    init();
    const ulex_value &w = window();
    const ulex_value &panel = keep(call("vitrel_new_panel", {w}));
    // The cast gives both list elements the same pointer type; foreign_ is not const, and the loop
    // could not deduce its list type from a mixture.
    for (const ulex_value *wrong : {&w, static_cast<const ulex_value *>(&foreign_)}) {
        for (const char *fn : {"vitrel_panel_window", "vitrel_panel_above", "vitrel_panel_below",
                               "vitrel_bottom_panel", "vitrel_top_panel", "vitrel_show_panel",
                               "vitrel_hide_panel", "vitrel_del_panel"})
            EXPECT_EQ(kind_of(fn, {*wrong}), ULEX_TAG_FALSE) << fn;
        EXPECT_EQ(kind_of("vitrel_move_panel", {*wrong, 1, 1}), ULEX_TAG_FALSE);
        // The second argument is a good window, so the refusal can come only from the first. With
        // the eight functions above and vitrel_move_panel this makes the 10 warnings counted
        // below.
        EXPECT_EQ(kind_of("vitrel_replace_panel", {*wrong, w}), ULEX_TAG_FALSE);
        std::string log = diagnostics();
        EXPECT_EQ(count_of(log, "warning:"), 10u) << log;
        EXPECT_EQ(count_of(log, "valid vitrel_panel resource"), 10u) << log;
    }
    // vitrel_del_panel refused both: the window, its panel and the foreign
    // resource are all still there.
    EXPECT_EQ(size_of(w), std::make_pair(int64_t{4}, int64_t{10}));
    EXPECT_EQ(integer("vitrel_top_panel", {panel}), 0);
    EXPECT_EQ(foreign_destroyed, 0);
    // From here the order matters: the panel must survive vitrel_delwin, then close once, and the
    // window's own handle must still be open afterwards to close once itself.
    EXPECT_EQ(kind_of("vitrel_delwin", {panel}), ULEX_TAG_FALSE) << "a panel is not a window";
    EXPECT_EQ(integer("vitrel_top_panel", {panel}), 0);
    EXPECT_EQ(kind_of("vitrel_del_panel", {panel}), ULEX_TAG_TRUE);
    EXPECT_EQ(kind_of("vitrel_del_panel", {panel}), ULEX_TAG_FALSE) << "already deleted";
    EXPECT_EQ(kind_of("vitrel_delwin", {w}), ULEX_TAG_TRUE);
    EXPECT_EQ(kind_of("vitrel_delwin", {w}), ULEX_TAG_FALSE) << "already deleted";
}

struct Sizes {
    int64_t rows, cols, top, left;
    std::pair<int64_t, int64_t> made; // {-1, -1}: refused
};

TEST_F(Handles, NewWindowsMustFitTheScreen) {
    init();
    // Added to small numbers to check that sizes are cut to their low 32 bits: 2^32 + 3 rows by
    // 2^32 + 4 columns at top 2^32 becomes 3 by 4 at row 0.
    const int64_t k2to32 = int64_t{1} << 32;
    // On the 24 by 80 screen a size of 0 means up to the edge: 0 rows from row 20 gives 24 - 20 =
    // 4. Five rows from row 20 would need 25, so that window is refused.
    for (const Sizes &c : std::vector<Sizes>{
             {0, 0, 0, 0, {24, 80}},
             {10, 40, 5, 5, {10, 40}},
             {24, 80, 0, 0, {24, 80}},
             {0, 0, 23, 79, {1, 1}},
             {0, 5, 20, 0, {4, 5}},
             {25, 1, 0, 0, {-1, -1}},
             {1, 81, 0, 0, {-1, -1}},
             {5, 5, 20, 0, {-1, -1}},
             {1, 1, 24, 0, {-1, -1}},
             {1, 1, 0, 80, {-1, -1}},
             {-1, 5, 0, 0, {-1, -1}},
             {5, 5, -1, 0, {-1, -1}},
             {32767, 32767, 0, 0, {-1, -1}},
             {k2to32 + 3, k2to32 + 4, k2to32, 1, {3, 4}},
         }) {
        SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.cols) + " at " +
                     std::to_string(c.top) + "," + std::to_string(c.left));
        ulex_value w = call("vitrel_newwin", {c.rows, c.cols, c.top, c.left});
        if (c.made.first < 0) {
            EXPECT_EQ(w.type_info, ULEX_TAG_FALSE);
        } else {
            // Stops the test here on a refusal, before a value that is no window is measured.
            ASSERT_EQ(w.type_info, ULEX_TAG_RESOURCE);
            EXPECT_EQ(size_of(keep(w)), c.made);
        }
    }
    EXPECT_EQ(diagnostics(), "") << "a window that cannot be made is no error";
}

TEST_F(Handles, PadsMayBeLargerThanTheScreenWithinALimit) {
    init();
    const ulex_value &pad = keep(call("vitrel_newpad", {100, 300}));
    ASSERT_EQ(pad.type_info, ULEX_TAG_RESOURCE);
    EXPECT_EQ(size_of(pad), std::make_pair(int64_t{100}, int64_t{300}));
    // Columns 250 to 329 would be needed to fill the 80 screen columns, but the pad ends at 299;
    // the call still succeeds.
    EXPECT_EQ(integer("vitrel_prefresh", {pad, 50, 250, 0, 0, 23, 79}), 0);
    EXPECT_EQ(kind_of("vitrel_newpad", {0, 5}), ULEX_TAG_FALSE);
    EXPECT_EQ(kind_of("vitrel_newpad", {-3, -3}), ULEX_TAG_FALSE);
    // One more line than the 32767 accepted below.
    EXPECT_EQ(kind_of("vitrel_newpad", {32768, 1}), ULEX_TAG_FALSE);
    // Sizes whose cells would take more than 1 GiB (28 bytes a cell), up to
    // the tens of gigabytes curses would try to allocate, are refused as a
    // failed newpad is: false and no diagnostic.
    EXPECT_EQ(kind_of("vitrel_newpad", {32767, 32767}), ULEX_TAG_FALSE);
    // Just over the limit: 32767 * 1171 * 28 = 1,074,364,396 bytes against 1,073,741,824. With
    // 1170 columns it would be 1,073,446,920, which is under. The next call swaps the two
    // dimensions.
    EXPECT_EQ(kind_of("vitrel_newpad", {32767, 1171}), ULEX_TAG_FALSE);
    EXPECT_EQ(kind_of("vitrel_newpad", {1171, 32767}), ULEX_TAG_FALSE);
    EXPECT_EQ(diagnostics(), "");
    // A pager's pad: as many lines as curses allows, 100 columns.
    const ulex_value &pager = keep(call("vitrel_newpad", {32767, 100}));
    EXPECT_EQ(size_of(pager), std::make_pair(int64_t{32767}, int64_t{100}));
    const ulex_value &tall = keep(call("vitrel_newpad", {20000, 10}));
    EXPECT_EQ(size_of(tall), std::make_pair(int64_t{20000}, int64_t{10}));
}

TEST_F(Handles, ArgumentsThatDoNotFitGiveNullAndTheHostsReport) {
    init();
    const ulex_value &w = window();
    EXPECT_EQ(kind_of("vitrel_newwin", {1, 2, 3}), ULEX_TAG_NULL);
    EXPECT_EQ(kind_of("vitrel_waddstr", {w}), ULEX_TAG_NULL);
    EXPECT_EQ(kind_of("vitrel_waddstr", {w, "a", 1, 2}), ULEX_TAG_NULL);
    EXPECT_EQ(kind_of("vitrel_wmove", {w, 1}), ULEX_TAG_NULL);
    EXPECT_EQ(kind_of("vitrel_panel_above"), ULEX_TAG_NULL) << "null must be given, not left out";
    EXPECT_EQ(kind_of("vitrel_del_panel", {5}), ULEX_TAG_NULL);
    // The handle is of the wrong kind too, yet the result is null and not false: the arguments are
    // parsed before the handle's kind is looked at.
    EXPECT_EQ(kind_of("vitrel_move_panel", {w, "x", 1}), ULEX_TAG_NULL);
    // One warning for each of the seven calls above.
    EXPECT_EQ(count_of(diagnostics(), "warning:"), 7u);
}

// The row and column may be of any kind: they are converted on copies.
TEST_F(Handles, MovingConvertsCopiesOfItsCoordinates) {
    init();
    const ulex_value &w = window(10, 20);
    ulex_value row = null_value(), column = null_value();
    ulex::value_set_string(row, "3");
    ulex::value_set_string(column, "7");
    EXPECT_EQ(integer("vitrel_wmove", {w, row, column}), 0);
    EXPECT_EQ(ulex::value_string(row), "3");
    EXPECT_EQ(ulex::value_string(column), "7");
    ulex_value y = null_value(), x = null_value();
    // The old string in y must give way to an integer, while x starts as null; both kinds of
    // starting value are accepted.
    ulex::value_set_string(y, "old");
    call("vitrel_getyx", {w, &y, &x});
    EXPECT_EQ(y.type_info, ULEX_TAG_LONG);
    EXPECT_EQ(y.value.lval, 3);
    EXPECT_EQ(x.value.lval, 7);
    EXPECT_EQ(integer("vitrel_wmove", {w, nullptr, true}), 0) << "null is 0, true is 1";
    call("vitrel_getyx", {w, &y, &x});
    EXPECT_EQ(y.value.lval, 0);
    EXPECT_EQ(x.value.lval, 1);
    // Rows run from 0 to 9 here, so 10 is the first one outside. The failure is curses' own -1,
    // without a diagnostic.
    EXPECT_EQ(integer("vitrel_wmove", {w, 10, 0}), -1) << "outside the window";
    // These two still own their strings. y and x hold plain integers by now and need no release.
    ulex::value_release(row);
    ulex::value_release(column);
    EXPECT_EQ(diagnostics(), "");
}

} // namespace

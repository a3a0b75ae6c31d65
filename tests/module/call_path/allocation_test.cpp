// The call path (parse, guard, fetch, routine, result) makes no heap
// allocation of the host's or the module's: every C++ allocation in this
// program is counted while a prepared call runs many times.
#include "tests/module/call_path/call_path.hpp"

#include "tests/module/call_path/counting_new.hpp"

#include <gtest/gtest.h>

namespace {

using call_path::allocations;
using call_path::Call;
using call_path::integer;

TEST(CallPath, NoHeapAllocationPerCall) {
    call_path::start_vitrel();
    ulex_value window = Call("vitrel_newwin", {integer(5), integer(20), integer(1), integer(1)})();
    ASSERT_EQ(window.type_info, ULEX_TAG_RESOURCE);
    ulex_value pad = Call("vitrel_newpad", {integer(200), integer(200)})();
    ASSERT_EQ(pad.type_info, ULEX_TAG_RESOURCE);
    ulex_value rows{}, cols{}, text{};
    ulex_set_null(&rows);
    ulex_set_null(&cols);
    ulex::value_set_string(text, "hello");
    struct Case {
        const char *name;
        Call call;
    } cases[] = {
        {"vitrel_attron", Call("vitrel_attron", {integer(0)})},
        {"vitrel_move", Call("vitrel_move", {integer(2), integer(3)})},
        {"vitrel_isendwin", Call("vitrel_isendwin", {})},
        {"vitrel_wattron", Call("vitrel_wattron", {window, integer(0)})},
        {"vitrel_getmaxyx",
         Call("vitrel_getmaxyx", {window, call_path::reference(rows), call_path::reference(cols)})},
        {"vitrel_mvaddstr", Call("vitrel_mvaddstr", {integer(0), integer(0), text})},
        {"vitrel_mvwaddstr", Call("vitrel_mvwaddstr", {pad, integer(7), integer(0), text})},
    };
    for (Case &c : cases) {
        c.call(); // first calls may set up what later ones reuse
        long before = allocations;
        for (int i = 0; i < 1000; ++i) c.call();
        EXPECT_EQ(allocations - before, 0) << c.name;
    }
    EXPECT_EQ(rows.value.lval, 5);
    EXPECT_EQ(cols.value.lval, 20);
    ulex::value_release(text);
    ulex::value_release(pad);
    ulex::value_release(window); // the cases' frames hold uncounted copies
    call_path::stop_vitrel();
}

} // namespace

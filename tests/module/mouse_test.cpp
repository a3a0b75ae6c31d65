// The mouse functions on an emulated terminal: a click read back as an event
// array, events pushed back and read again, the by-reference writes, and
// points moved between the screen and windows.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using screen_tests::Script;

TEST(Mouse, ClickArrivesAsKeyMouseAndFillsTheEventArray) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let old = "unset"
let all = VITREL_ALL_MOUSE_EVENTS
let now = vitrel_mousemask(all, old)
vitrel_mvaddstr(0, 0, "all " .. (now == all) .. " old " .. kind(old) .. " " .. old)
let first = vitrel_mouseinterval(0)
vitrel_mvaddstr(1, 0, "interval " .. first .. " then " .. vitrel_mouseinterval(0))
vitrel_mvaddstr(2, 0, "ready")
vitrel_refresh()
let k = vitrel_getch()
let ev = null
let ok = vitrel_getmouse(ev)
vitrel_mvaddstr(3, 0, "mouse " .. (k == VITREL_KEY_MOUSE) .. " ok " .. ok)
vitrel_mvaddstr(4, 0, str(ev))
vitrel_mvaddstr(5, 0, "pressed " .. (ev["mmask"] == VITREL_BUTTON1_PRESSED))
now = vitrel_mousemask(0, old)
vitrel_mvaddstr(6, 0, "mask " .. now .. " old " .. kind(old) .. " " .. (old == all))
vitrel_mvaddstr(7, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_text("ready"));
    EXPECT_EQ(s.row_text(0), "all true old int 0");
    EXPECT_EQ(s.row_text(1), "interval 166 then 0");

    s.send(screen::mouse_press(17, 5));
    ASSERT_TRUE(s.wait_for_text("done"));
    EXPECT_EQ(s.row_text(3), "mouse true ok true");
    EXPECT_EQ(s.row_text(4), "array(5) [\"id\": int(0), \"x\": int(17), \"y\": int(5), \"z\": "
                             "int(0), \"mmask\": int(2)]");
    EXPECT_EQ(s.row_text(5), "pressed true");
    EXPECT_EQ(s.row_text(6), "mask 0 old int true");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

TEST(Mouse, GetmouseReplacesASharedStringOnlyInItsVariable) {
    Script script(R"(
let s = "shared"
let t = s
vitrel_init()
let old = 0
vitrel_mousemask(VITREL_ALL_MOUSE_EVENTS, old)
let ok = vitrel_getmouse(t)
vitrel_mvaddstr(0, 0, "ok " .. ok)
vitrel_mvaddstr(1, 0, str(t))
vitrel_mvaddstr(2, 0, kind(s) .. " " .. s)
vitrel_mvaddstr(3, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_text("done"));
    // No event is queued: the routine fails, and the array holds what it left
    // in the record (its "no event" id, sign-extended).
    EXPECT_EQ(s.row_text(0), "ok false");
    EXPECT_EQ(s.row_text(1), "array(5) [\"id\": int(-1), \"x\": int(0), \"y\": int(0), \"z\": "
                             "int(0), \"mmask\": int(0)]");
    EXPECT_EQ(s.row_text(2), "string shared");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

// Each array goes through vitrel_ungetmouse, vitrel_getch and vitrel_getmouse;
// the row shows the push's result, whether the key was VITREL_KEY_MOUSE,
// getmouse's result and the event; the next row the caller's array afterwards.
struct PushBack {
    const char *array;
    const char *event;
    const char *array_after;
};

const PushBack kPushBacks[] = {
    // An empty array pushes a record of zeros, which no mask selects.
    {"[]",
     "0 true false array(5) [\"id\": int(-1), \"x\": int(0), \"y\": int(0), \"z\": int(0), "
     "\"mmask\": int(0)]",
     "array(0) []"},
    {"[\"id\": 3, \"x\": 20, \"y\": 9, \"z\": 1, \"mmask\": 2048]",
     "0 true true array(5) [\"id\": int(3), \"x\": int(20), \"y\": int(9), \"z\": int(1), "
     "\"mmask\": int(2048)]",
     "array(5) [\"id\": int(3), \"x\": int(20), \"y\": int(9), \"z\": int(1), \"mmask\": "
     "int(2048)]"},
    // The integer conversion reads a copy: the caller keeps its string.
    {"[\"x\": \"12\", \"mmask\": 4]",
     "0 true true array(5) [\"id\": int(0), \"x\": int(12), \"y\": int(0), \"z\": int(0), "
     "\"mmask\": int(4)]",
     "array(2) [\"x\": string(2) \"12\", \"mmask\": int(4)]"},
    // Low bits: 16 for the id, 32 for the coordinates and the mask.
    {"[\"id\": 65537, \"mmask\": 4]",
     "0 true true array(5) [\"id\": int(1), \"x\": int(0), \"y\": int(0), \"z\": int(0), "
     "\"mmask\": int(4)]",
     "array(2) [\"id\": int(65537), \"mmask\": int(4)]"},
    {"[\"id\": 32768, \"x\": 4294967303, \"mmask\": 4]",
     "0 true true array(5) [\"id\": int(-32768), \"x\": int(7), \"y\": int(0), \"z\": int(0), "
     "\"mmask\": int(4)]",
     "array(3) [\"id\": int(32768), \"x\": int(4294967303), \"mmask\": int(4)]"},
    {"[\"mmask\": -1]",
     "0 true true array(5) [\"id\": int(0), \"x\": int(0), \"y\": int(0), \"z\": int(0), "
     "\"mmask\": int(4294967295)]",
     "array(1) [\"mmask\": int(-1)]"},
    // Keys in any order; other keys are ignored.
    {"[\"mmask\": 1, \"y\": -2, 0: 5, \"X\": 8, \"x\": true]",
     "0 true true array(5) [\"id\": int(0), \"x\": int(1), \"y\": int(-2), \"z\": int(0), "
     "\"mmask\": int(1)]",
     "array(5) [\"mmask\": int(1), \"y\": int(-2), 0: int(5), \"X\": int(8), \"x\": bool(true)]"},
};

TEST(Mouse, UngetmouseRoundTripsEachArrayThroughTheQueue) {
    // Before any mask the library has no queue to push into: ERR, zero-extended.
    std::string text = "vitrel_init()\n"
                       "vitrel_mvaddstr(0, 0, \"no mask \" .. vitrel_ungetmouse([\"mmask\": 4]))\n"
                       "let old = 0\nvitrel_mousemask(VITREL_ALL_MOUSE_EVENTS, old)\n"
                       "let a = null\nlet ev = null\nlet r = 0\nlet k = 0\nlet ok = 0\n";
    int row = 1;
    for (const PushBack &p : kPushBacks) {
        text += "a = " + std::string(p.array) + "\n";
        text += "r = vitrel_ungetmouse(a)\nk = vitrel_getch()\nok = vitrel_getmouse(ev)\n";
        text += "vitrel_mvaddstr(" + std::to_string(row++) +
                ", 0, r .. \" \" .. (k == VITREL_KEY_MOUSE) .. \" \" .. ok .. \" \" .. str(ev))\n";
        text += "vitrel_mvaddstr(" + std::to_string(row++) + ", 0, str(a))\n";
    }
    text += "vitrel_mvaddstr(" + std::to_string(row) +
            ", 0, \"done\")\nvitrel_refresh()\n"
            "vitrel_getch()\n";
    Script script(text);
    screen::Screen s(script.argv(), {.rows = 24, .cols = 100});
    ASSERT_TRUE(s.wait_for_text("done"));
    EXPECT_EQ(s.row_text(0), "no mask 4294967295");
    row = 1;
    for (const PushBack &p : kPushBacks) {
        EXPECT_EQ(s.row_text(row++), p.event) << p.array;
        EXPECT_EQ(s.row_text(row++), p.array_after) << p.array;
    }
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

TEST(Mouse, TrafoConvertsItsVariablesAndMovesPointsInsideAWindow) {
    // The window covers rows 3 to 7 and columns 20 to 29 of the screen.
    Script script(R"(
fn show(row, r, y, x) {
    vitrel_mvaddstr(row, 0, r .. " " .. kind(y) .. " " .. y .. " " .. kind(x) .. " " .. x)
}
vitrel_init()
let w = vitrel_newwin(5, 10, 3, 20)
let p = vitrel_new_panel(w)
let gone = vitrel_newwin(2, 2, 0, 0)
vitrel_delwin(gone)
let y = "4"
let x = "22"
show(0, vitrel_wmouse_trafo(w, y, x, false), y, x)
y = 1
x = 1
show(1, vitrel_wmouse_trafo(w, y, x, false), y, x)
y = "1"
x = 2.0
show(2, vitrel_wmouse_trafo(w, y, x, true), y, x)
y = 4294967300
x = 22
show(3, vitrel_wmouse_trafo(w, y, x, false), y, x)
y = "3"
x = "5"
show(4, vitrel_mouse_trafo(y, x, false), y, x)
y = "30"
x = null
show(5, vitrel_mouse_trafo(y, x, true), y, x)
y = "7"
x = "8"
show(6, vitrel_wmouse_trafo(p, y, x, false), y, x)
show(7, vitrel_wmouse_trafo(gone, y, x, false), y, x)
vitrel_mvaddstr(8, 0, "done")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_text("done"));
    EXPECT_EQ(s.row_text(0), "true int 1 int 2") << "a screen point inside, made window-relative";
    EXPECT_EQ(s.row_text(1), "false int 1 int 1") << "outside: left as it was";
    EXPECT_EQ(s.row_text(2), "true int 4 int 22") << "window-relative to the screen";
    EXPECT_EQ(s.row_text(3), "true int 1 int 2") << "the row's low 32 bits";
    EXPECT_EQ(s.row_text(4), "true int 3 int 5") << "the standard screen starts at 0, 0";
    EXPECT_EQ(s.row_text(5), "false int 30 int 0") << "converted even when outside";
    EXPECT_EQ(s.row_text(6), "false string 7 string 8") << "a panel handle is no window";
    EXPECT_EQ(s.row_text(7), "false string 7 string 8") << "a deleted window";
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    // One report for each handle that is not an open window, and nothing else.
    std::string log = script.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    for (const char *line : {"script.ulx:30: warning: vitrel_wmouse_trafo(): ",
                             "script.ulx:31: warning: vitrel_wmouse_trafo(): "}) {
        size_t at = log.find(line);
        ASSERT_NE(at, std::string::npos) << log;
        EXPECT_NE(log.substr(at, log.find('\n', at) - at).find("vitrel_window"), std::string::npos)
            << log;
    }
}

} // namespace

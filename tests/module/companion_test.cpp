// The companion module vitrel_ext on an emulated terminal: what its routines
// draw and read back, its by-reference results, its refusals of sizes and
// lengths before ncurses sees them, and its sharing of vitrel's handles and
// guard. Each script prints its results after vitrel_end, on the normal
// screen, where the test reads them.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using screen_tests::Script;

size_t count_of(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The script's lines after it ends, from "results" on.
std::string results(screen::Screen &s, const Script &script) {
    EXPECT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0)) << s.dump() << script.log();
    std::string text = s.text();
    size_t at = text.find("results\n");
    if (at == std::string::npos) return "no results\n" + s.dump();
    std::string lines = text.substr(at + 8);
    // The screen's blank rows below.
    while (!lines.empty() && (lines.back() == '\n' || lines.back() == ' ')) lines.pop_back();
    return lines + "\n";
}

// Window structure: begin and parent offsets by reference, subwindows kept
// inside their parent, copies, resizing, and copywin's rectangles.
TEST(Companion, StructureFillsVariablesAndRefusesWhatDoesNotFit) {
    Script script(R"(
vitrel_init()
let w = vitrel_newwin(10, 30, 2, 4)
let d = vitrel_derwin(w, 4, 10, 3, 5)
vitrel_getbegyx(d, by, bx)
vitrel_getparyx(d, py, px)
let s = vitrel_subwin(w, 2, 2, 10, 32)
vitrel_getparyx(s, sy, sx)
let pad = vitrel_newpad(50, 50)
let sp = vitrel_subpad(pad, 10, 10, 40, 40)
let out = []
out[] = "begin " .. by .. "," .. bx .. " parent " .. py .. "," .. px .. " subwin " .. sy .. "," .. sx
out[] = "subpad " .. kind(sp) .. " dupwin " .. kind(vitrel_dupwin(d))
out[] = "derwin outside: " .. str(vitrel_derwin(w, 8, 10, 3, 5)) .. " " .. str(vitrel_derwin(w, 1, 1, 10, 0)) .. " " .. str(vitrel_derwin(w, 1, 1, -1, 0)) .. " " .. str(vitrel_derwin(w, 1, 40, 0, 0))
out[] = "subwin outside: " .. str(vitrel_subwin(w, 2, 2, 1, 4)) .. " " .. str(vitrel_subwin(pad, 2, 2, 0, 0))
out[] = "subpad outside: " .. str(vitrel_subpad(pad, 11, 10, 40, 40)) .. " " .. str(vitrel_subpad(w, 1, 1, 0, 0))
out[] = "copywin " .. vitrel_copywin(w, d, 0, 0, 0, 0, 3, 9, 0) .. " " .. vitrel_copywin(w, d, 0, 0, 0, 0, 4, 9, 0) .. " " .. vitrel_copywin(w, d, 7, 0, 0, 0, 3, 9, 1) .. " " .. vitrel_copywin(w, d, 0, 0, 2, 2, 1, 9, 0) .. " " .. vitrel_copywin(w, d, -1, 0, 0, 0, 0, 0, 0)
out[] = "wresize " .. vitrel_wresize(w, 12, 30) .. " " .. vitrel_wresize(w, 0, 30) .. " " .. vitrel_wresize(w, 30, 30) .. " " .. vitrel_wresize(pad, 32767, 32767) .. " " .. vitrel_wresize(pad, 65536, 10) .. " " .. vitrel_wresize(pad, 100, 100)
out[] = "mvwin " .. vitrel_mvwin(w, 0, 0) .. " " .. vitrel_mvwin(w, 20, 0) .. " " .. vitrel_mvwin(w, 4294967296, 0)
vitrel_getbegyx(w, wy, wx)
out[] = "moved " .. wy .. "," .. wx
out[] = "wrong kind: " .. str(vitrel_getbegyx(vitrel_new_panel(w), a, b)) .. " " .. kind(a)
vitrel_end()
print("results")
for line in out { print(line) }
)");
    screen::Screen s(script.argv());
    EXPECT_EQ(results(s, script), "begin 5,9 parent 3,5 subwin 8,28\n"
                                  "subpad resource dupwin resource\n"
                                  "derwin outside: false false false false\n"
                                  "subwin outside: false false\n"
                                  "subpad outside: false false\n"
                                  "copywin 0 -1 -1 -1 -1\n"
                                  "wresize 0 -1 -1 -1 -1 0\n"
                                  "mvwin 0 -1 0\n"
                                  "moved 0,0\n"
                                  "wrong kind: false null\n");
    EXPECT_NE(script.log().find("supplied resource is not a valid vitrel_window resource"),
              std::string::npos);
}

// Attributes and cells read back, key names, colours, constants, the guard
// and the refusals of lengths and characters.
TEST(Companion, ReadsBackCellsAttributesAndRefusesBadInput) {
    Script script(R"(
let before = vitrel_chgat(1, 0, 0)
let guarded = vitrel_get_escdelay()
vitrel_init()
vitrel_start_color()
let out = []
out[] = "before init: " .. str(before) .. " " .. str(guarded)
out[] = "colors " .. vitrel_colors() .. " pairs " .. vitrel_color_pairs()
vitrel_init_pair(3, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
vitrel_attrset(VITREL_A_BOLD | (3 << 8))
vitrel_attr_get(at, pr)
out[] = "attr_get bold " .. str((at & VITREL_A_BOLD) != 0) .. " pair " .. pr
vitrel_mvadd_wch(2, 2, "e\u{301}", VITREL_A_UNDERLINE, 3)
vitrel_move(2, 2)
vitrel_in_wch(ch, ca, cp)
out[] = "in_wch " .. len(ch) .. " " .. str(ch == "e\u{301}") .. " underline " .. str((ca & VITREL_A_UNDERLINE) != 0) .. " pair " .. cp
let w = vitrel_newwin(5, 20, 5, 5)
vitrel_mvwaddstr(w, 1, 1, "abcdef")
out[] = "winch " .. (vitrel_mvwinch(w, 1, 2) & VITREL_A_CHARTEXT) .. " winnstr " .. vitrel_mvwinnstr(w, 1, 1, t3, 3) .. " " .. t3 .. " " .. vitrel_mvwinnstr(w, 1, 15, tall, -1) .. " [" .. tall .. "] " .. vitrel_mvwinstr(w, 9, 0, none) .. " " .. kind(none)
vitrel_mvwchgat(w, 1, 1, 2, VITREL_A_REVERSE, 0)
vitrel_wmove(w, 1, 2)
vitrel_win_wch(w, wc, wa, wp)
out[] = "chgat " .. wc .. " reverse " .. str((wa & VITREL_A_REVERSE) != 0)
out[] = "keyname " .. vitrel_keyname(VITREL_KEY_F1) .. " " .. vitrel_keyname(ord("a")) .. " " .. vitrel_keyname(1) .. " [" .. vitrel_keyname(-5) .. "]"
out[] = "escdelay " .. vitrel_set_escdelay(40) .. " " .. vitrel_get_escdelay() .. " " .. vitrel_set_escdelay(-1)
out[] = "constants " .. VITREL_KEY_CODE_YES .. " " .. VITREL_BUTTON5_PRESSED .. " " .. VITREL_A_ITALIC .. " " .. VITREL_A_COLOR .. " " .. VITREL_A_ATTRIBUTES
out[] = "getnstr " .. vitrel_getnstr(g1, -1) .. " " .. vitrel_getnstr(g2, 4097) .. " " .. kind(g1)
out[] = "add_wch " .. kind(vitrel_add_wch("ab", 0, 0)) .. " " .. kind(vitrel_add_wch("", 0, 0)) .. " " .. kind(vitrel_add_wch("\xff", 0, 0)) .. " " .. kind(vitrel_unget_wch("e\u{301}")) .. " " .. vitrel_add_wch("\u{4E2D}", 0, 0)
out[] = "resizeterm " .. vitrel_resizeterm(0, 80) .. " " .. vitrel_resizeterm(100000, 100000) .. " " .. vitrel_resizeterm(32767, 26) .. " " .. vitrel_is_term_resized(24, 80) .. " " .. vitrel_is_term_resized(30, 90)
# A pair that does not exist would be read from past the pair table.
out[] = "no such pair " .. vitrel_chgat(2, 0, -32768) .. " " .. vitrel_mvadd_wch(0, 0, "x", 0, -1) .. " " .. vitrel_refresh()
out[] = "touched " .. vitrel_is_wintouched(w) .. " " .. vitrel_untouchwin(w) .. " " .. vitrel_is_wintouched(w) .. " " .. vitrel_touchline(w, 1, 2147483647) .. " " .. vitrel_is_wintouched(w)
vitrel_end()
print("results")
for line in out { print(line) }
)");
    screen::Screen s(script.argv());
    EXPECT_EQ(results(s, script), "before init: false false\n"
                                  "colors 256 pairs 65536\n"
                                  "attr_get bold true pair 3\n"
                                  "in_wch 3 true underline true pair 3\n"
                                  "winch 98 winnstr 3 abc 5 [     ] -1 null\n"
                                  "chgat b reverse true\n"
                                  "keyname KEY_F(1) a ^A []\n"
                                  "escdelay 0 40 -1\n"
                                  "constants 256 2097152 2147483648 65280 4294967040\n"
                                  "getnstr -1 -1 null\n"
                                  "add_wch null null null null 0\n"
                                  "resizeterm -1 -1 -1 0 1\n"
                                  "no such pair -1 -1 0\n"
                                  "touched 1 0 0 0 1\n");
    std::string log = script.log();
    EXPECT_EQ(count_of(log, "You must initialize vitrel via vitrel_init()"), 2u);
    EXPECT_EQ(count_of(log, "vitrel_getnstr(): the length must be 0 to 4096 bytes"), 2u);
    EXPECT_EQ(count_of(log, "expects one character as UTF-8"), 4u) << log;
}

// A line with characters of several bytes, edited: Backspace erases a whole
// character on the screen, and the line read holds what the screen showed,
// never the piece of a character that ncurses's byte editing leaves behind
// (nor one that the length cut in two). A resize ends the line early with
// VITREL_KEY_RESIZE and what was typed so far.
TEST(Companion, LinesOfMultiByteCharactersHoldWhatTheScreenShowed) {
    Script script(R"(
vitrel_init()
vitrel_echo()
let shown = []
for n in [20, 4, 20] {
    vitrel_mvaddstr(0, 0, "line " .. len(shown) .. "?")
    vitrel_clrtoeol()
    let r = vitrel_getnstr(line, n)
    let sizes = []
    for c in chars(line) { sizes[] = len(c) }
    shown[] = r .. " [" .. line .. "] " .. join(sizes, ",")
    vitrel_mvaddstr(1 + len(shown), 0, shown[len(shown) - 1])
}
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "line 0?"));
    s.send("\xe6\x97\xa5\xe6\x9c\xac\xc3\xa9"); // 日本é
    s.send("\x7f");                             // Backspace
    s.send("x\r");
    ASSERT_TRUE(s.wait_for_row(0, "line 1?"));
    EXPECT_EQ(s.row_text(2), "0 [\xe6\x97\xa5\xe6\x9c\xacx] 3,3,1");
    s.send("\xe6\x97\xa5\xe6\x9c\xac\r"); // 日本 into 4 bytes
    ASSERT_TRUE(s.wait_for_row(0, "line 2?"));
    EXPECT_EQ(s.row_text(3), "0 [\xe6\x97\xa5] 3");
    s.send("ab");
    ASSERT_TRUE(s.wait_for_row(0, "line 2?ab"));
    s.resize(20, 60);
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(4).starts_with("410"); }, "the resize"));
    EXPECT_EQ(s.row_text(4), "410 [ab] 1,1");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(script.log(), "");
}

// A panel's value is any script value, held until the panel goes, even one
// that holds the panel itself; the ends of the stack are the panels' handles.
TEST(Companion, PanelValuesAndTheEndsOfTheStack) {
    Script script(R"(
vitrel_init()
let out = []
out[] = "empty " .. str(vitrel_ceiling_panel()) .. " " .. str(vitrel_ground_panel())
let a = vitrel_new_panel(vitrel_newwin(3, 3, 0, 0))
let b = vitrel_new_panel(vitrel_newwin(3, 3, 1, 1))
out[] = "ends " .. str(vitrel_ceiling_panel() == b) .. " " .. str(vitrel_ground_panel() == a) .. " " .. str(vitrel_ceiling_panel() == vitrel_panel_below(null))
out[] = "userptr " .. kind(vitrel_panel_userptr(a)) .. " " .. vitrel_set_panel_userptr(a, ["name": "first", "self": a]) .. " " .. vitrel_panel_userptr(a)["name"] .. " " .. str(vitrel_panel_userptr(a)["self"] == a)
vitrel_set_panel_userptr(b, b)
vitrel_set_panel_userptr(b, b)
out[] = "hidden " .. vitrel_panel_hidden(a) .. " " .. vitrel_hide_panel(a) .. " " .. vitrel_panel_hidden(a) .. " " .. str(vitrel_ground_panel() == b)
vitrel_del_panel(b)
out[] = "deleted " .. str(vitrel_panel_userptr(b)) .. " " .. str(vitrel_panel_hidden(b))
# Held only by its own value: it goes at the end of the run, once.
let c = vitrel_new_panel(vitrel_newwin(3, 3, 2, 2))
vitrel_set_panel_userptr(c, [c])
c = null
vitrel_end()
print("results")
for line in out { print(line) }
)");
    screen::Screen s(script.argv());
    EXPECT_EQ(results(s, script), "empty false false\n"
                                  "ends true true true\n"
                                  "userptr null 0 first true\n"
                                  "hidden 0 0 1 true\n"
                                  "deleted false false\n");
}

} // namespace

namespace {

// What the routines draw: a subwindow's box inside its window, attributes
// changed in place, a window laid over another with its blanks let through,
// wide and combined characters, insertion into a window, and rectangles
// copied between windows with and without their blanks.
TEST(Companion, DrawsSubwindowsOverlaysAttributesAndWideCells) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_start_color()
vitrel_init_pair(2, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
let w = vitrel_newwin(8, 30, 1, 1)
let d = vitrel_derwin(w, 4, 12, 2, 3)
vitrel_box(d, 0, 0)
vitrel_mvwaddstr(d, 1, 1, "inside")
vitrel_mvwaddstr(w, 0, 0, "plain text here")
vitrel_mvwchgat(w, 0, 6, 4, VITREL_A_BOLD, 2)
let over = vitrel_newwin(8, 30, 1, 1)
vitrel_mvwaddstr(over, 6, 0, "a   b")
vitrel_mvwaddstr(w, 6, 0, "xxxxx")
vitrel_overlay(over, w)
vitrel_mvwadd_wch(w, 7, 0, "\u{4E2D}", 0, 0)
vitrel_mvwadd_wch(w, 7, 3, "e\u{301}", VITREL_A_UNDERLINE, 0)
vitrel_mvwaddstr(w, 7, 10, "ac")
vitrel_mvwinsstr(w, 7, 11, "b")
let src = vitrel_newwin(2, 6, 20, 0)
vitrel_mvwaddstr(src, 0, 0, "copy")
vitrel_mvwaddstr(src, 1, 0, "ab  cd")
let dst = vitrel_newwin(3, 20, 20, 30)
vitrel_mvwaddstr(dst, 0, 0, "xxxxxxxxxx")
vitrel_mvwaddstr(dst, 1, 0, "xxxxxxxxxx")
vitrel_mvwaddstr(dst, 2, 0, "xxxxxxxxxx")
vitrel_copywin(src, dst, 0, 0, 0, 2, 1, 7, 1)
vitrel_copywin(src, dst, 1, 0, 2, 0, 2, 5, 0)
vitrel_wnoutrefresh(dst)
vitrel_wgetch(w)
)");
    screen::Screen s(script.argv());
    // One update draws the rows top to bottom, in several writes: the copied rectangle's last
    // row comes last.
    ASSERT_TRUE(
        s.wait_until([&] { return s.chars(22, 30, 10) == "ab  cdxxxx"; }, "the last row drawn"));
    EXPECT_EQ(s.row_text(1), " plain text here");
    for (int col = 1; col <= 15; ++col) {
        bool changed = col >= 7 && col <= 10;
        EXPECT_EQ(s.cell(1, col).bold, changed) << col;
        EXPECT_EQ(s.cell(1, col).fg == 1 && s.cell(1, col).bg == 4, changed) << col;
    }
    EXPECT_EQ(s.chars(3, 4, 12), "┌──────────┐");
    EXPECT_EQ(s.chars(4, 4, 7), "│inside");
    EXPECT_EQ(s.chars(6, 4, 12), "└──────────┘");
    EXPECT_EQ(s.chars(7, 1, 5), "axxxb") << "overlay lets the blanks through";
    EXPECT_EQ(s.cell(8, 1).chars, "中");
    EXPECT_EQ(s.cell(8, 1).width, 2);
    EXPECT_EQ(s.cell(8, 4).chars, "e\u0301");
    EXPECT_TRUE(s.cell(8, 4).underline);
    EXPECT_EQ(s.chars(8, 11, 3), "abc");
    EXPECT_EQ(s.chars(20, 30, 10), "xxcopyxxxx") << "blanks let through";
    EXPECT_EQ(s.chars(21, 30, 10), "xxabxxcdxx");
    EXPECT_EQ(s.chars(22, 30, 10), "ab  cdxxxx") << "blanks copied";
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(script.log(), "");
}

// Typed input: whole characters from get_wch, a function key as its code,
// a character pushed back, and a line read to at most the bytes asked for.
TEST(Companion, ReadsWholeCharactersAndBoundedLines) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(0, 0, "ready")
let got = []
while len(got) < 4 {
    let r = vitrel_get_wch(c)
    got[] = str(r) .. ":" .. str(c)
}
vitrel_unget_wch("\u{00E9}")
let r = vitrel_get_wch(c)
got[] = str(r) .. ":" .. str(c)
vitrel_mvaddstr(1, 0, join(got, " "))
vitrel_mvaddstr(2, 0, "line?")
vitrel_echo()
let n = vitrel_getnstr(line, 4)
vitrel_noecho()
vitrel_mvaddstr(3, 0, "read " .. n .. " [" .. line .. "]")
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "ready"));
    s.send("a");
    s.send("\xc3\xa9");
    s.send("\xe4\xb8\xad");
    s.send("\x1bOP");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(2) == "line?"; }, "the line prompt"));
    EXPECT_EQ(s.row_text(1), "0:a 0:é 0:中 256:265 0:é");
    s.send("hello\r");
    ASSERT_TRUE(s.wait_until([&] { return s.row_text(3).starts_with("read"); }, "the line"));
    EXPECT_EQ(s.row_text(3), "read 0 [hell]");
    s.send("q");
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(script.log(), "");
}

} // namespace

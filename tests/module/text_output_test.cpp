// Text output on the standard screen, read back from an emulated terminal:
// placement and refusals outside the screen, text limits and UTF-8, cell
// strings, lines and the border, keyok, soft-label text, screen dumps, and
// integer arguments narrowed to the routine's parameters.
#include "tests/module/screen_script.hpp"
#include "tests/screen/screen.hpp"
#include "tests/support/logs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

using screen_tests::Script;

// Palette indices of the basic colours, as a terminal shows them.
constexpr int kRed = 1, kBlue = 4;

// Runs the script to its end: it waits for a key before each stage it draws.
void finish(screen::Screen &s, const Script &script) {
    ASSERT_TRUE(s.wait_exit());
    EXPECT_EQ(s.exit_status(), screen::exited(0));
    EXPECT_EQ(script.log(), "");
}

TEST(TextOutput, MvFunctionsPlaceTextAndRefuseOutsideTheScreen) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let placed = vitrel_mvaddstr(3, 10, "here")
vitrel_move(5, 7)
let refused = []
refused[] = vitrel_mvaddstr(24, 0, "below")
refused[] = vitrel_mvaddstr(-1, 0, "above")
refused[] = vitrel_mvaddstr(0, 80, "right")
refused[] = vitrel_mvaddch(2, -1, ord("x"))
refused[] = vitrel_mvaddnstr(30, 0, "x", 1)
refused[] = vitrel_mvaddchstr(0, 100, cells([ord("x")]))
refused[] = vitrel_mvaddchnstr(-5, 0, cells([ord("x")]), 1)
refused[] = vitrel_mvhline(24, 0, ord("x"), 3)
refused[] = vitrel_mvdelch(-1, -1)
refused[] = vitrel_move(100, 100)
vitrel_refresh()
vitrel_getch()
let text = "placed " .. placed .. " refused"
for r in refused { text = text .. " " .. r }
vitrel_mvaddstr(10, 0, text)
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_until(
        [&] {
            return s.row_text(3) == "          here" && s.cursor() == screen::Position{5, 7};
        },
        "the text placed and the cursor moved"));
    for (int row = 0; row < s.rows(); ++row) {
        if (row == 3) continue;
        EXPECT_EQ(s.row_text(row), "") << "row " << row;
    }

    s.send("x");
    EXPECT_TRUE(s.wait_for_row(10, "placed 0 refused -1 -1 -1 -1 -1 -1 -1 -1 -1 -1"));
    s.send("x");
    finish(s, script);
}

TEST(TextOutput, TextIsUtf8LimitedByCountAndCutAtNul) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let row = 0
while row < 9 { vitrel_mvaddstr(row, 0, ".........."); row = row + 1 }
vitrel_move(0, 0)
let r = []
r[] = vitrel_addnstr("abcdef", 3)
r[] = vitrel_mvaddnstr(1, 0, "abcdef", -1)
r[] = vitrel_mvaddnstr(2, 0, "abcdef", 0)
r[] = vitrel_mvaddstr(3, 0, "héllo →")
r[] = vitrel_mvaddstr(4, 0, "ab\0cd")
r[] = vitrel_mvaddstr(5, 0, "")
vitrel_mvaddstr(6, 0, "world")
vitrel_move(6, 0)
r[] = vitrel_insstr("hello ")
r[] = vitrel_mvdelch(7, 0)
r[] = vitrel_mvaddch(8, 2, ord("Z") | VITREL_A_BOLD)
vitrel_move(4, 0)
r[] = vitrel_addstr("A\0B")
let text = "results"
for v in r { text = text .. " " .. v }
vitrel_mvaddstr(12, 0, text)
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(12, "results 0 0 0 0 0 0 0 0 0 0"));
    const std::vector<std::string> rows = {
        "abc.......", "abcdef....",       "..........", "héllo →...", "Ab........",
        "..........", "hello world.....", ".........",  "..Z.......",
    };
    for (size_t row = 0; row < rows.size(); ++row)
        EXPECT_EQ(s.row_text(static_cast<int>(row)), rows[row]) << "row " << row;
    EXPECT_EQ(s.cell(3, 1).chars, "é");
    EXPECT_EQ(s.cell(3, 6).chars, "→");
    EXPECT_TRUE(s.cell(8, 2).bold);
    EXPECT_FALSE(s.cell(8, 3).bold);
    s.send("x");
    finish(s, script);
}

TEST(TextOutput, CellStringsPassTheirOwnCellsWithTheirAttributes) {
    // A cell in pair 128, as the library reads it back: its pair puts 0x80 in
    // one byte, which read as signed would spill into the attribute bits.
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_start_color()
vitrel_init_pair(128, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
vitrel_color_set(128)
vitrel_mvaddch(10, 0, ord("P"))
let pair_cell = vitrel_mvinch(10, 0)
vitrel_color_set(0)
vitrel_mvaddch(10, 0, ord(" "))
let row = 0
while row < 7 { vitrel_mvaddstr(row, 0, "........"); row = row + 1 }
let r = []
r[] = vitrel_mvaddchstr(0, 0, cells([ord("A") | VITREL_A_BOLD]) .. "B")
r[] = vitrel_mvaddchstr(1, 0, cells([ord("C") | VITREL_A_REVERSE]))
r[] = vitrel_mvaddchstr(2, 0, "")
vitrel_move(3, 0)
r[] = vitrel_addchnstr(cells([ord("X"), ord("Y"), ord("Z")]), 2)
vitrel_move(4, 0)
r[] = vitrel_addchstr(cells([pair_cell, ord("Q") | VITREL_A_UNDERLINE]))
r[] = vitrel_mvaddchnstr(5, 0, cells([ord("1"), ord("2"), ord("3")]), -1)
r[] = vitrel_mvaddchstr(6, 0, cells([ord("a"), 0, ord("b")]))
let text = "results"
for v in r { text = text .. " " .. v }
vitrel_mvaddstr(12, 0, text)
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(12, "results 0 0 0 0 0 0 0"));
    const std::vector<std::string> rows = {"AB......", "C.......", "........", "XY......",
                                           "PQ......", "123.....", "a......."};
    for (size_t row = 0; row < rows.size(); ++row)
        EXPECT_EQ(s.row_text(static_cast<int>(row)), rows[row]) << "row " << row;

    // 5 bytes: the last byte alone is a plain cell.
    EXPECT_TRUE(s.cell(0, 0).bold);
    EXPECT_FALSE(s.cell(0, 1).bold);
    EXPECT_EQ(s.cell(0, 1).fg, s.cell(0, 7).fg);
    EXPECT_EQ(s.cell(0, 1).bg, s.cell(0, 7).bg);
    EXPECT_TRUE(s.cell(1, 0).reverse);
    EXPECT_FALSE(s.cell(1, 1).reverse);

    screen::Cell pair = s.cell(4, 0);
    EXPECT_EQ(pair.fg, kRed);
    EXPECT_EQ(pair.bg, kBlue);
    EXPECT_FALSE(pair.bold || pair.reverse || pair.underline || pair.blink);
    EXPECT_TRUE(s.cell(4, 1).underline);
    EXPECT_EQ(s.cell(4, 1).fg, s.cell(4, 7).fg);
    s.send("x");
    finish(s, script);
}

TEST(TextOutput, BorderAndLinesDrawLineGlyphs) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let r = []
r[] = vitrel_border(0, 0, 0, 0, 0, 0, 0, 0)
vitrel_move(2, 2)
r[] = vitrel_hline(VITREL_ACS_HLINE, 5)
vitrel_move(4, 2)
r[] = vitrel_vline(ord("|"), 3)
r[] = vitrel_mvhline(10, 2, ord("="), 4)
vitrel_mvaddch(12, 2, VITREL_ACS_ULCORNER)
vitrel_addch(VITREL_ACS_TTEE)
vitrel_addch(VITREL_ACS_URCORNER)
vitrel_mvaddch(13, 2, VITREL_ACS_LTEE)
vitrel_addch(VITREL_ACS_PLUS)
vitrel_addch(VITREL_ACS_RTEE)
vitrel_mvaddch(14, 2, VITREL_ACS_LLCORNER)
vitrel_addch(VITREL_ACS_BTEE)
vitrel_addch(VITREL_ACS_LRCORNER)
vitrel_mvaddch(15, 2, VITREL_ACS_VLINE)
let text = "results"
for v in r { text = text .. " " .. v }
vitrel_mvaddstr(18, 2, text)
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    // The bottom right corner is the last cell drawn.
    ASSERT_TRUE(s.wait_until([&] { return s.cell(23, 79).chars == "┘"; }, "the whole border"));
    EXPECT_EQ(s.chars(18, 2, 16), "results 0 0 0 0 ");

    EXPECT_EQ(s.cell(0, 0).chars, "┌");
    EXPECT_EQ(s.cell(0, 79).chars, "┐");
    EXPECT_EQ(s.cell(23, 0).chars, "└");
    EXPECT_EQ(s.cell(23, 79).chars, "┘");
    for (int col = 1; col < 79; ++col) {
        EXPECT_EQ(s.cell(0, col).chars, "─") << "top, column " << col;
        EXPECT_EQ(s.cell(23, col).chars, "─") << "bottom, column " << col;
    }
    for (int row = 1; row < 23; ++row) {
        EXPECT_EQ(s.cell(row, 0).chars, "│") << "left, row " << row;
        EXPECT_EQ(s.cell(row, 79).chars, "│") << "right, row " << row;
    }

    EXPECT_EQ(s.chars(2, 1, 7), " ───── ");
    EXPECT_EQ(s.chars(3, 2, 1), " ");
    for (int row = 4; row < 7; ++row) EXPECT_EQ(s.cell(row, 2).chars, "|") << "row " << row;
    EXPECT_EQ(s.cell(7, 2).chars, " ");
    EXPECT_EQ(s.chars(10, 1, 6), " ==== ");
    EXPECT_EQ(s.chars(12, 2, 4), "┌┬┐ ");
    EXPECT_EQ(s.chars(13, 2, 4), "├┼┤ ");
    EXPECT_EQ(s.chars(14, 2, 4), "└┴┘ ");
    EXPECT_EQ(s.chars(15, 2, 2), "│ ");
    s.send("x");
    finish(s, script);
}

TEST(TextOutput, KeyokTurnsAFunctionKeyOffAndOn) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(0, 0, "off " .. vitrel_keyok(VITREL_KEY_F1, false))
vitrel_refresh()
let keys = ""
let k = vitrel_getch()
while k != ord("!") { keys = keys .. k .. " "; k = vitrel_getch() }
vitrel_mvaddstr(1, 0, "keys " .. keys)
vitrel_mvaddstr(2, 0, "on " .. vitrel_keyok(VITREL_KEY_F1, true))
vitrel_refresh()
k = vitrel_getch()
vitrel_mvaddstr(3, 0, "F1 " .. (k == VITREL_KEY_F1) .. " not a key code " .. vitrel_keyok(7, true))
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(0, "off 0"));
    s.send(std::string(screen::keys::f1) + "!");
    ASSERT_TRUE(s.wait_for_row(2, "on 0"));
    EXPECT_EQ(s.row_text(1), "keys 27 79 80");
    s.send(screen::keys::f1);
    EXPECT_TRUE(s.wait_for_row(3, "F1 true not a key code -1"));
    s.send("x");
    finish(s, script);
}

TEST(TextOutput, SlkSetIsTrueWhenTheLabelIsSet) {
    Script script(R"(
vitrel_slk_init(0)
vitrel_init()
vitrel_noecho()
let set = vitrel_slk_set(1, "Help", 0)
let zero = vitrel_slk_set(0, "x", 0)
let ninth = vitrel_slk_set(9, "x", 0)
vitrel_slk_refresh()
vitrel_mvaddstr(0, 0, "set " .. set .. " zero " .. zero .. " ninth " .. ninth)
vitrel_refresh()
vitrel_getch()
)");
    screen::Screen s(script.argv());
    EXPECT_TRUE(s.wait_for_row(0, "set true zero false ninth false"));
    ASSERT_TRUE(s.wait_for_row(23, "Help"));
    EXPECT_EQ(s.row_text(23).rfind("Help", 0), 0u) << s.dump();
    s.send("x");
    finish(s, script);
}

TEST(TextOutput, ScreenDumpRestoresTheDumpedScreenAndRefusesUnusableFiles) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(2, 5, "dumped héllo")
vitrel_attron(VITREL_A_BOLD)
vitrel_mvaddstr(3, 5, "bold")
vitrel_attroff(VITREL_A_BOLD)
vitrel_refresh()
let dumped = vitrel_scr_dump("screen.dump")
vitrel_clear()
vitrel_mvaddstr(0, 0, "changed " .. dumped)
vitrel_refresh()
vitrel_getch()
let restored = vitrel_scr_restore("screen.dump")
vitrel_refresh()
vitrel_getch()
let r = []
r[] = vitrel_scr_restore("missing.dump")
r[] = vitrel_scr_set("missing.dump")
r[] = vitrel_scr_init("missing.dump")
r[] = vitrel_scr_restore("garbage.dump")
r[] = vitrel_scr_set("garbage.dump")
r[] = vitrel_scr_init("garbage.dump")
r[] = vitrel_scr_restore("cut.dump")
r[] = vitrel_scr_set("cut.dump")
r[] = vitrel_scr_dump("no-such-directory/screen.dump")
r[] = vitrel_scr_init("screen.dump")
r[] = vitrel_scr_set("screen.dump")
vitrel_clear()
let text = "restored " .. restored .. " then"
for v in r { text = text .. " " .. v }
vitrel_mvaddstr(20, 0, text)
vitrel_refresh()
vitrel_getch()
)");
    {
        std::ofstream garbage(script.path("garbage.dump"), std::ios::binary);
        for (int i = 0; i < 4096; ++i) garbage.put(static_cast<char>((i * 7919) % 251));
    }
    screen::Options options;
    options.cwd = script.path("");
    screen::Screen s(script.argv(), options);
    ASSERT_TRUE(s.wait_for_row(0, "changed 0"));
    EXPECT_EQ(s.row_text(2), "");
    ASSERT_GT(std::filesystem::file_size(script.path("screen.dump")), 0u);

    s.send("x");
    ASSERT_TRUE(s.wait_until(
        [&] { return s.row_text(2) == "     dumped héllo" && s.row_text(3) == "     bold"; },
        "the dumped screen"));
    EXPECT_TRUE(s.cell(3, 5).bold);
    EXPECT_FALSE(s.cell(2, 5).bold);
    EXPECT_EQ(s.row_text(0), "");

    // A dump cut short: its header reads, its rows do not.
    std::string whole = support::file_text(script.path("screen.dump"));
    std::ofstream(script.path("cut.dump"), std::ios::binary) << whole.substr(0, whole.size() / 3);

    s.send("x");
    EXPECT_TRUE(s.wait_for_row(20, "restored 0 then -1 -1 -1 -1 -1 -1 -1 -1 -1 0 0"));
    EXPECT_EQ(s.row_text(2), "");
    s.send("x");
    finish(s, script);
}

// Integer arguments keep their low bits: 32 for int and chtype, 16 for short.
TEST(TextOutput, IntegerArgumentsKeepTheirLowBits) {
    struct Case {
        const char *call;
        const char *result;
    };
    const std::vector<Case> cases = {
        {R"(vitrel_mvaddch(4294967296 + 5, 4294967296 + 7, ord("N")))", "0"},
        {R"(vitrel_mvaddch(6, 0, 4294967296 + ord("Q")))", "0"},
        {R"(vitrel_mvaddstr(4294967295, 0, "x"))", "-1"},
        {R"(vitrel_mvaddstr(-1, 0, "x"))", "-1"},
        {R"(vitrel_mvhline(8, 0, ord("="), 4294967296 + 3))", "0"},
        {"vitrel_init_pair(65537, 65536 + VITREL_COLOR_RED, 65536 + VITREL_COLOR_BLUE)", "0"},
        {R"(vitrel_pair_content(65536 + 1, fg, bg) .. " " .. fg .. " " .. bg)", "0 1 4"},
        {"vitrel_init_pair(32768, VITREL_COLOR_RED, VITREL_COLOR_BLUE)", "-1"},
        {"vitrel_init_pair(65535, VITREL_COLOR_RED, VITREL_COLOR_BLUE)", "-1"},
        {"vitrel_color_set(131072 + 1)", "0"},
        {R"(vitrel_mvaddstr(9, 0, "paired"))", "0"},
    };
    std::string text = "vitrel_init()\nvitrel_noecho()\nvitrel_start_color()\n";
    for (size_t i = 0; i < cases.size(); ++i)
        text +=
            "vitrel_mvaddstr(" + std::to_string(12 + i) + ", 0, \"\" .. (" + cases[i].call + "))\n";
    text += "vitrel_mvaddstr(23, 0, \"done\")\nvitrel_refresh()\nvitrel_getch()\n";
    Script script(text);
    screen::Screen s(script.argv());
    ASSERT_TRUE(s.wait_for_row(23, "done"));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(s.row_text(12 + static_cast<int>(i)), cases[i].result) << cases[i].call;
    EXPECT_EQ(s.cell(5, 7).chars, "N");
    EXPECT_EQ(s.cell(6, 0).chars, "Q");
    EXPECT_EQ(s.row_text(8), "===");
    EXPECT_EQ(s.row_text(9), "paired");
    EXPECT_EQ(s.cell(9, 0).fg, kRed);
    EXPECT_EQ(s.cell(9, 0).bg, kBlue);
    s.send("x");
    finish(s, script);
}

} // namespace

// ncurses corrupts its heap inserting a character wider than the whole screen
// (the next resize frees a cell it never allocated), so such text is refused;
// a screen two columns wide takes it, and a one-column one still takes text
// that fits.
TEST(TextOutput, InsertingACharacterWiderThanTheScreenIsRefused) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
let wide = vitrel_insstr("\u{4E2D}")
let narrow = vitrel_insstr("a\xff")
vitrel_end()
vitrel_getmaxyx(STDSCR, rows, cols)
print("wide " .. wide .. " narrow " .. narrow .. " cols " .. cols)
)");
    for (auto [cols, expected] :
         {std::pair{1, "wide -1 narrow 0 cols 1"}, std::pair{2, "wide 0 narrow 0 cols 2"}}) {
        screen::Options options;
        options.rows = 3;
        options.cols = cols;
        screen::Screen s(script.argv(), options);
        ASSERT_TRUE(s.wait_exit());
        EXPECT_NE(s.output().find(expected), std::string::npos) << cols << "\n" << s.output();
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_EQ(script.log(), "");
    }
}

// A dump in putwin's text form: the first line of a real dump, the fields,
// and `rows` blank rows of `cols` cells.
std::string crafted_dump(const std::string &first_line, const std::vector<std::string> &fields,
                         int rows, int cols) {
    std::string text = first_line + "\n";
    for (const std::string &field : fields) text += field + "\n";
    text += "rows:\n";
    for (int row = 1; row <= rows; ++row) {
        text += std::to_string(row) + ":";
        for (int col = 0; col < cols; ++col) text += "\\s";
        text += "\n";
    }
    return text;
}

// Each loader takes a dump only when it is of the screen's own size and holds
// nothing getwin cannot read to its end: an image of another size overruns the
// screen's lines at the next refresh or resize, and getwin leaks the window of
// a negative size. Within the cells, getwin loops for ever on an attribute
// change holding a byte it does not take (or left open), and reads past the
// line for an escape cut short by its end (an octal escape takes three
// digits), for a line ending where a character must follow, and past a cell
// of five characters. What it does take is read, an attribute name it does
// not know among it. Under the sanitizers a leak or an overrun fails the run.
TEST(TextOutput, DumpsOfAnotherSizeOrUnsafeCellsAreRefused) {
    enum Place { kFields, kFirstCell, kRowEnd };
    struct Case {
        const char *name;
        Place place;
        std::vector<std::string> text; // the fields, or the text of one cell or row end
        bool taken;
    };
    const std::vector<std::string> screen_fields = {"_maxy=23", "_maxx=79", "_regbottom=23"};
    const std::vector<Case> cases = {
        {"small", kFields, {"_maxy=4", "_maxx=19", "_regbottom=4"}, false},
        {"negative", kFields, {"_maxy=-1", "_maxx=79"}, false},
        {"huge", kFields, {"_maxy=99999", "_maxx=79", "_regbottom=23"}, false},
        {"unknown", kFields, {"_maxy=23", "_maxx=79", "_regbottom=23", "_wide=1"}, false},
        {"pad", kFields, {"_maxy=23", "_maxx=79", "_regbottom=23", "_flags=16"}, false},
        {"cursor", kFields, {"_cury=24", "_maxy=23", "_maxx=79", "_regbottom=23"}, false},
        {"attrs", kFields, {"_maxy=23", "_maxx=79", "_regbottom=23", "_attrs=\\{BOLD x}"}, false},
        {"background",
         kFields,
         {"_maxy=23", "_maxx=79", "_regbottom=23", "_bkgrnd=\\{BOLD}"},
         false},
        {"bang", kFirstCell, {"\\{!}x"}, false},
        {"blank", kFirstCell, {"\\{BOLD x}x"}, false},
        {"sign", kFirstCell, {"\\{C-1}x"}, false},
        {"escaped", kFirstCell, {"\\{\\^EVERSE}x"}, false},
        {"mark", kFirstCell, {"\\{N\\u0301MAL|C1}x"}, false},
        {"control", kFirstCell, {"\\{BO\x01LD}x"}, false},
        {"accent", kFirstCell, {"\\{B\xc3\xa9}x"}, false},
        {"overflow", kFirstCell, {"\\{C99999999999}x"}, false},
        {"open", kFirstCell, {"\\{BOLD"}, false},
        {"crowded", kFirstCell, {"e\\+\\u0301\\+\\u0302\\+\\u0303\\+\\u0304"}, false},
        {"nul", kFirstCell, {std::string("a\0b", 3)}, false},
        {"octal", kRowEnd, {"\\0"}, false},
        {"octal2", kRowEnd, {"\\12"}, false},
        {"hex", kRowEnd, {"\\u12"}, false},
        {"wide", kRowEnd, {"\\U1F60"}, false},
        {"closing", kRowEnd, {"}}"}, false},
        {"group", kRowEnd, {"\\{BOLD}"}, false},
        {"joined", kRowEnd, {"a\\+"}, false},
        {"same", kFields, screen_fields, true},
        {"attribute", kFirstCell, {"\\{WIDE}"}, true},
        {"groups", kFirstCell, {"\\{BOLD|}\\{C}\\{}\\{|C12|DIM\\{UNDERLINE}}x"}, true},
        {"digits", kRowEnd, {"\\012\\0ab\\u00e9"}, true},
        {"stray", kRowEnd, {"}x"}, true},
        {"backslash", kRowEnd, {"\\"}, true},
    };
    std::string names, expected = "loaded";
    for (const Case &c : cases) {
        names += std::string(names.empty() ? "" : ", ") + "\"" + c.name + "\"";
        expected += c.taken ? " 000" : " -1-1-1";
    }
    for (const char *name : {"order", "fewer", "more"}) {
        names += std::string(", \"") + name + "\"";
        expected += " -1-1-1";
    }
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(1, 0, "dumped")
vitrel_refresh()
vitrel_scr_dump("screen.dump")
vitrel_mvaddstr(0, 0, "ready")
vitrel_refresh()
vitrel_getch()
let text = "loaded"
for name in [)" + names +
                  R"(] {
    let file = name .. ".dump"
    text = text .. " " .. vitrel_scr_restore(file) .. vitrel_scr_init(file) .. vitrel_scr_set(file)
}
vitrel_clear()
vitrel_mvaddstr(0, 0, text)
vitrel_refresh()
vitrel_echochar(84)
vitrel_getch()
vitrel_end()
)");
    screen::Options options;
    options.cwd = script.path("");
    screen::Screen s(script.argv(), options);
    ASSERT_TRUE(s.wait_for_row(0, "ready"));
    std::string dump = support::file_text(script.path("screen.dump"));
    std::string first_line = dump.substr(0, dump.find('\n'));
    for (const Case &c : cases) {
        std::string text =
            crafted_dump(first_line, c.place == kFields ? c.text : screen_fields, 24, 80);
        if (c.place == kFirstCell) text.replace(text.find("\n3:") + 3, 2, c.text[0]);
        if (c.place == kRowEnd) text.replace(text.find("\n4:"), 0, c.text[0]);
        std::ofstream(script.path(std::string(c.name) + ".dump"), std::ios::binary) << text;
    }
    // Rows out of order, and one row fewer or more than the screen's.
    std::string order = crafted_dump(first_line, screen_fields, 24, 80);
    order.replace(order.find("\n2:"), 3, "\n3:");
    std::ofstream(script.path("order.dump"), std::ios::binary) << order;
    std::ofstream(script.path("fewer.dump"), std::ios::binary)
        << crafted_dump(first_line, screen_fields, 23, 80);
    std::ofstream(script.path("more.dump"), std::ios::binary)
        << crafted_dump(first_line, screen_fields, 25, 80);

    // The results fill the first rows, wrapped at the screen's edge.
    auto shown = [&] {
        std::string text;
        for (int row = 0; row < 4; ++row) text += s.chars(row, 0, 80);
        return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    s.send("x");
    EXPECT_TRUE(s.wait_until([&] { return shown().ends_with("T"); }, "the loaders' results"));
    EXPECT_EQ(shown(), expected + "T");
    s.send("x");
    finish(s, script);
}

// The file a reader checks is the file it reads: here the name is given
// another file (a dump of the same size, but another screen) the moment the
// reader first opens it, and what comes back is the screen of the file opened.
TEST(TextOutput, ADumpReaderReadsTheFileItChecked) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(0, 0, "dumped")
vitrel_refresh()
vitrel_scr_dump("checked.dump")
vitrel_clear()
vitrel_mvaddstr(0, 0, "other")
vitrel_refresh()
vitrel_scr_dump("other.dump")
vitrel_clear()
vitrel_mvaddstr(1, 0, "ready")
vitrel_refresh()
vitrel_getch()
let restored = vitrel_scr_restore("checked.dump")
vitrel_doupdate()
vitrel_mvaddstr(2, 0, "restored " .. restored)
vitrel_refresh()
vitrel_getch()
)");
    screen::Options options;
    options.rows = 100;
    options.cols = 300;
    options.cwd = script.path("");
    screen::Screen s(script.argv(), options);
    ASSERT_TRUE(s.wait_for_row(1, "ready"));
    int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, script.path("checked.dump").c_str(), IN_OPEN), 0);
    std::thread swap([&] {
        pollfd opened{watch, POLLIN, 0};
        if (poll(&opened, 1, 5000) == 1)
            std::filesystem::rename(script.path("other.dump"), script.path("checked.dump"));
    });
    s.send("x");
    bool shown = s.wait_for_row(2, "restored 0");
    swap.join();
    close(watch);
    ASSERT_TRUE(shown);
    EXPECT_EQ(s.row_text(0), "dumped") << s.dump();
    s.send("x");
    finish(s, script);
}

// getwin makes no window of one row or one column, yet a dump of a terminal
// that small is read back by every reader: the screen shows the dumped cell
// again over what was drawn since.
TEST(TextOutput, DumpsOfOneRowOrColumnAreReadBack) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(0, 0, "A")
vitrel_refresh()
let dumped = vitrel_scr_dump("thin.dump")
vitrel_mvaddstr(0, 0, "B")
vitrel_refresh()
vitrel_getch()
let read = "" .. vitrel_scr_restore("thin.dump")
vitrel_doupdate()
vitrel_getch()
read = read .. vitrel_scr_init("thin.dump") .. vitrel_scr_set("thin.dump")
vitrel_end()
print("dumped " .. dumped .. " read " .. read)
)");
    for (auto [rows, cols] : {std::pair{1, 1}, std::pair{1, 2}, std::pair{2, 1}}) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(cols));
        screen::Options options;
        options.rows = rows;
        options.cols = cols;
        options.cwd = script.path("");
        screen::Screen s(script.argv(), options);
        ASSERT_TRUE(s.wait_until([&] { return s.cell(0, 0).chars == "B"; }, "B drawn"));
        s.send("x");
        ASSERT_TRUE(s.wait_until([&] { return s.cell(0, 0).chars == "A"; }, "A restored"));
        s.send("x");
        ASSERT_TRUE(s.wait_exit());
        EXPECT_NE(s.output().find("dumped 0 read 000"), std::string::npos) << s.output();
        EXPECT_EQ(s.exit_status(), screen::exited(0));
        EXPECT_EQ(script.log(), "");
    }
}

// A screen with every kind of cell this ncurses writes into a dump (combining
// marks, wide characters, every attribute, colour pairs, line drawing, a
// background) is dumped and read back by each of the three readers. After
// scr_restore the terminal shows the same cells again. scr_init and scr_set
// only tell curses what the terminal shows (and with xterm's alternate screen
// ncurses disregards scr_init's file), so for them the test is that they take
// the file and that drawing goes on after it.
TEST(TextOutput, ARichScreenRoundTripsThroughEveryReader) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_start_color()
vitrel_init_pair(1, VITREL_COLOR_RED, VITREL_COLOR_BLUE)
vitrel_init_pair(200, VITREL_COLOR_GREEN, VITREL_COLOR_YELLOW)
fn draw() {
    vitrel_bkgd(ord("."))
    vitrel_mvaddstr(0, 0, "e\u{301} x\u{301}\u{302}\u{303} \\ ^ ~")
    vitrel_mvaddstr(1, 0, "\u{4E2D}\u{6587} \u{E9} \u{1F600}")
    vitrel_attron(VITREL_A_BOLD | VITREL_A_UNDERLINE | VITREL_A_REVERSE | VITREL_A_BLINK | VITREL_A_DIM | VITREL_A_STANDOUT | VITREL_A_PROTECT)
    vitrel_mvaddstr(2, 0, "attrs")
    vitrel_attrset(VITREL_A_NORMAL)
    vitrel_attron(1 << 8)
    vitrel_mvaddstr(3, 0, "pair1")
    vitrel_attrset(VITREL_A_NORMAL)
    vitrel_color_set(200)
    vitrel_mvaddstr(3, 10, "pair200")
    vitrel_color_set(0)
    vitrel_move(4, 0)
    for c in [VITREL_ACS_ULCORNER, VITREL_ACS_HLINE, VITREL_ACS_URCORNER, VITREL_ACS_VLINE, VITREL_ACS_PLUS] { vitrel_addch(c) }
    vitrel_mvaddch(5, 0, 1)
}
fn blank() {
    vitrel_bkgd(ord(" "))
    vitrel_clear()
    vitrel_refresh()
}
draw()
vitrel_refresh()
let dumped = vitrel_scr_dump("rich.dump")
blank()
let restored = vitrel_scr_restore("rich.dump")
vitrel_doupdate()
vitrel_mvaddstr(20, 0, "restore " .. dumped .. " " .. restored)
vitrel_refresh()
vitrel_getch()
for reader in ["init", "set"] {
    blank()
    let read = -2
    if reader == "init" { read = vitrel_scr_init("rich.dump") } else { read = vitrel_scr_set("rich.dump") }
    vitrel_doupdate()
    vitrel_clear()
    draw()
    vitrel_bkgdset(ord(" "))
    vitrel_mvaddstr(20, 0, reader .. " " .. read)
    vitrel_refresh()
    vitrel_getch()
}
vitrel_end()
)");
    screen::Options options;
    options.cwd = script.path("");
    screen::Screen s(script.argv(), options);
    ASSERT_TRUE(s.wait_for_row(20, "restore 0 0")) << s.dump();
    EXPECT_EQ(s.cell(0, 0).chars, "e\xcc\x81") << s.dump();
    EXPECT_EQ(s.cell(0, 2).chars, "x\xcc\x81\xcc\x82\xcc\x83");
    EXPECT_EQ(s.chars(0, 3, 6), ".\\.^.~");
    EXPECT_EQ(s.cell(1, 0).chars, "\xe4\xb8\xad");
    EXPECT_EQ(s.cell(1, 0).width, 2);
    EXPECT_EQ(s.cell(1, 5).chars, "\xc3\xa9");
    EXPECT_EQ(s.cell(1, 7).chars, "\xf0\x9f\x98\x80");
    screen::Cell attrs = s.cell(2, 0);
    EXPECT_EQ(s.chars(2, 0, 5), "attrs");
    EXPECT_TRUE(attrs.bold && attrs.underline && attrs.reverse && attrs.blink);
    EXPECT_EQ(s.cell(3, 0).fg, 1);
    EXPECT_EQ(s.cell(3, 0).bg, 4);
    EXPECT_EQ(s.cell(3, 10).fg, 2);
    EXPECT_EQ(s.cell(3, 10).bg, 3);
    EXPECT_EQ(s.chars(4, 0, 5), "\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90\xe2\x94\x82\xe2\x94\xbc");
    EXPECT_EQ(s.cell(6, 0).chars, ".") << "the background fills the rest";
    for (const char *reader : {"init 0", "set 0"}) {
        s.send("x");
        ASSERT_TRUE(s.wait_until(
            [&] { return s.row_text(20).rfind(reader, 0) == 0 && s.chars(2, 0, 5) == "attrs"; },
            reader))
            << s.dump();
    }
    s.send("x");
    finish(s, script);
}

// Reading a file to check it is bounded in time and memory: a device that
// never ends and a 64 MB file of one line are refused at once (read to its
// end, /dev/zero alone would take all memory), as is a dump whose first row
// runs past any row of this screen.
TEST(TextOutput, DumpReadersRefuseEndlessAndHugeFilesAtOnce) {
    Script script(R"(
vitrel_init()
vitrel_noecho()
vitrel_mvaddstr(0, 0, "ready")
vitrel_refresh()
vitrel_getch()
let text = "read"
for file in ["/dev/zero", "long.dump", "big.dump"] {
    text = text .. " " .. vitrel_scr_restore(file) .. vitrel_scr_init(file) .. vitrel_scr_set(file)
}
vitrel_mvaddstr(1, 0, text)
vitrel_refresh()
vitrel_getch()
vitrel_end()
)");
    screen::Options options;
    options.cwd = script.path("");
    screen::Screen s(script.argv(), options);
    ASSERT_TRUE(s.wait_for_row(0, "ready"));
    const std::string line(64 << 20, 'x');
    std::ofstream(script.path("big.dump"), std::ios::binary) << line;
    // A real header, then a first row longer than any row of this screen, in
    // a file small enough to be read.
    std::string header = crafted_dump("\210\210\210\210ncurses 6.4",
                                      {"_maxy=23", "_maxx=79", "_regbottom=23"}, 0, 80);
    std::ofstream(script.path("long.dump"), std::ios::binary)
        << header << "1:" << std::string(100 << 10, 'y');
    s.send("x");
    EXPECT_TRUE(s.wait_for_row(1, "read -1-1-1 -1-1-1 -1-1-1"));
    s.send("x");
    finish(s, script);
}

// The module record, function table and lifecycle callbacks, read from the
// loaded library. The host operations the callbacks use are replaced by
// recording fakes defined in this program (it exports them, so they take
// precedence over libulex for the module), as are endwin and isendwin.
#include <ulex/ulex.h>

#define NCURSES_NOMACROS
#include <ncursesw/curses.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One call to moru_register_long_constant as the fake received it. The start-up test compares each
// of these with its row in kStartupConstants and with the module number it passed in.
struct Registered {
    std::string name;
    int64_t value;
    int flags;
    int module_number;
};

// The fakes below append to these vectors and no test gets fresh ones, so a test that compares one
// clears it before driving the module.
std::vector<Registered> constants;
std::vector<std::string> startup_calls; // in the order the module made them
std::vector<std::string> kinds;
std::vector<std::string> info;
// The arguments of the latest slot allocation, kept so that the start-up test can check them and
// run the constructor itself.
size_t slot_size = 0;
ulex_thread_ctor slot_ctor = nullptr;
ulex_thread_dtor slot_dtor = nullptr;
int32_t flag_block = 0;
// Slot ids count from one: the fake allocator hands out id 3, and the third entry, index 2, is the
// flag block. The other two are null, so a wrong index gives the module no usable block. A new id
// in the fake needs the pointer moved to match.
void *blocks[3] = {nullptr, nullptr, &flag_block};
// Counted by the fake endwin. The shut-down test resets it and then checks the running total after
// each call.
int endwin_calls = 0;
bool curses_ended = false;

// Takes num_cols arguments from ap, each of which must be a C string; the caller does va_start and
// va_end. With two columns, "color support" and "yes", the result is "color support | yes"; with
// none it is empty.
std::string joined(int num_cols, va_list ap) {
    std::string row;
    for (int i = 0; i < num_cols; ++i)
        row += std::string(i ? " | " : "") + va_arg(ap, const char *);
    return row;
}

} // namespace

extern "C" {
// The C linkage matters: the module looks these functions up by their unmangled names, so a C++
// name would never match.
int moru_register_long_constant(const char *name, size_t len, int64_t value, int flags,
                                int module_number) {
    // The name is built from the length passed in, not up to its terminator, so a length that is
    // one off shows up as a name mismatch in the start-up test.
    constants.push_back({std::string(name, len), value, flags, module_number});
    startup_calls.push_back("constant");
    return 0;
}
int moru_thread_slot_allocate(int *slot_id, size_t size, ulex_thread_ctor ctor,
                              ulex_thread_dtor dtor) {
    slot_size = size;
    slot_ctor = ctor;
    slot_dtor = dtor;
    startup_calls.push_back("slot");
    // The id goes out both through the pointer and as the result. It has to agree with the
    // position of flag_block in blocks.
    return *slot_id = 3;
}
// Every caller gets the same table, whichever thread it runs on, so a test plays "this thread
// initialised" by writing flag_block.
void **moru_thread_storage(void) { return blocks; }
int moru_register_list_destructors_ex(ulex_resource_dtor, ulex_resource_dtor, const char *name,
                                      int) {
    kinds.push_back(name);
    startup_calls.push_back("kind");
    // Ids are distinct and not zero: after the first name is stored the size is 1, giving 7, and
    // the second gives 8. Without a clear of kinds, a further start-up goes on from there.
    return static_cast<int>(kinds.size()) + 6;
}
void ulex_info_print_table_start(void) { info.push_back("start"); }
void ulex_info_print_table_header(int num_cols, ...) {
    va_list ap;
    va_start(ap, num_cols);
    // The leading word records which print function was called, so the comparison covers the kind
    // of row as well as its text.
    info.push_back("header " + joined(num_cols, ap));
    va_end(ap);
}
void ulex_info_print_table_row(int num_cols, ...) {
    va_list ap;
    va_start(ap, num_cols);
    info.push_back("row " + joined(num_cols, ap));
    va_end(ap);
}
void ulex_info_print_table_end(void) { info.push_back("end"); }
// The comma operator counts the call and then yields OK, so the module sees success while no
// terminal is touched.
int endwin(void) { return ++endwin_calls, OK; }
// Answers whatever the test last put in curses_ended; the fake endwin does not change it.
bool isendwin(void) { return curses_ended; }
}

namespace {

// The library is never closed, so the record and its strings stay valid for the whole run and
// further calls reach the same loaded copy.
ulex_module_entry *load() {
    // RTLD_NOW resolves every function the module needs here, so an unresolved name fails the load
    // instead of a later call.
    void *library = dlopen(VITREL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    // An ASSERT macro would not compile in a function that returns a value. The dlerror text is
    // read before dlsym, which could replace it.
    if (library == nullptr) ADD_FAILURE() << dlerror();
    auto get_module = reinterpret_cast<ulex_get_module_fn>(dlsym(library, "get_module"));
    return get_module ? get_module() : nullptr;
}

// The order in which the host lists the functions, written out here apart
// from the list the module's table is assembled from.
const char *const kFunctionOrder[] = {
    "vitrel_addch",
    "vitrel_color_set",
    "vitrel_delwin",
    "vitrel_end",
    "vitrel_getch",
    "vitrel_has_colors",
    "vitrel_init",
    "vitrel_init_pair",
    "vitrel_color_content",
    "vitrel_pair_content",
    "vitrel_move",
    "vitrel_newwin",
    "vitrel_refresh",
    "vitrel_start_color",
    "vitrel_standout",
    "vitrel_standend",
    "vitrel_baudrate",
    "vitrel_beep",
    "vitrel_can_change_color",
    "vitrel_cbreak",
    "vitrel_clear",
    "vitrel_clrtobot",
    "vitrel_clrtoeol",
    "vitrel_def_prog_mode",
    "vitrel_reset_prog_mode",
    "vitrel_def_shell_mode",
    "vitrel_reset_shell_mode",
    "vitrel_delch",
    "vitrel_deleteln",
    "vitrel_doupdate",
    "vitrel_echo",
    "vitrel_erase",
    "vitrel_werase",
    "vitrel_erasechar",
    "vitrel_flash",
    "vitrel_flushinp",
    "vitrel_has_ic",
    "vitrel_has_il",
    "vitrel_inch",
    "vitrel_insertln",
    "vitrel_isendwin",
    "vitrel_killchar",
    "vitrel_nl",
    "vitrel_nocbreak",
    "vitrel_noecho",
    "vitrel_nonl",
    "vitrel_noraw",
    "vitrel_raw",
    "vitrel_meta",
    "vitrel_resetty",
    "vitrel_savetty",
    "vitrel_termattrs",
    "vitrel_use_default_colors",
    "vitrel_slk_clear",
    "vitrel_slk_noutrefresh",
    "vitrel_slk_refresh",
    "vitrel_slk_restore",
    "vitrel_slk_touch",
    "vitrel_attroff",
    "vitrel_attron",
    "vitrel_attrset",
    "vitrel_bkgd",
    "vitrel_curs_set",
    "vitrel_delay_output",
    "vitrel_echochar",
    "vitrel_halfdelay",
    "vitrel_has_key",
    "vitrel_insch",
    "vitrel_insdelln",
    "vitrel_mouseinterval",
    "vitrel_napms",
    "vitrel_scrl",
    "vitrel_slk_attroff",
    "vitrel_slk_attron",
    "vitrel_slk_attrset",
    "vitrel_slk_color",
    "vitrel_slk_init",
    "vitrel_slk_set",
    "vitrel_typeahead",
    "vitrel_ungetch",
    "vitrel_vidattr",
    "vitrel_wrefresh",
    "vitrel_bkgdset",
    "vitrel_filter",
    "vitrel_noqiflush",
    "vitrel_qiflush",
    "vitrel_timeout",
    "vitrel_use_env",
    "vitrel_addstr",
    "vitrel_putp",
    "vitrel_scr_dump",
    "vitrel_scr_init",
    "vitrel_scr_restore",
    "vitrel_scr_set",
    "vitrel_mvaddch",
    "vitrel_mvaddchnstr",
    "vitrel_addchnstr",
    "vitrel_mvaddchstr",
    "vitrel_addchstr",
    "vitrel_mvaddnstr",
    "vitrel_addnstr",
    "vitrel_mvaddstr",
    "vitrel_mvdelch",
    "vitrel_mvgetch",
    "vitrel_mvinch",
    "vitrel_mvwaddstr",
    "vitrel_insstr",
    "vitrel_instr",
    "vitrel_mvhline",
    "vitrel_mvcur",
    "vitrel_init_color",
    "vitrel_border",
    "vitrel_hline",
    "vitrel_vline",
    "vitrel_keyok",
    "vitrel_termname",
    "vitrel_longname",
    "vitrel_mousemask",
    "vitrel_getmouse",
    "vitrel_ungetmouse",
    "vitrel_mouse_trafo",
    "vitrel_wmouse_trafo",
    "vitrel_waddstr",
    "vitrel_wnoutrefresh",
    "vitrel_wclear",
    "vitrel_wscrl",
    "vitrel_wsetscrreg",
    "vitrel_scrollok",
    "vitrel_wcolor_set",
    "vitrel_wgetch",
    "vitrel_keypad",
    "vitrel_wmove",
    "vitrel_newpad",
    "vitrel_prefresh",
    "vitrel_pnoutrefresh",
    "vitrel_wstandout",
    "vitrel_wstandend",
    "vitrel_wattrset",
    "vitrel_wattron",
    "vitrel_wattroff",
    "vitrel_waddch",
    "vitrel_wborder",
    "vitrel_whline",
    "vitrel_wvline",
    "vitrel_getyx",
    "vitrel_getmaxyx",
    "vitrel_update_panels",
    "vitrel_panel_window",
    "vitrel_panel_below",
    "vitrel_panel_above",
    "vitrel_replace_panel",
    "vitrel_move_panel",
    "vitrel_bottom_panel",
    "vitrel_top_panel",
    "vitrel_show_panel",
    "vitrel_hide_panel",
    "vitrel_del_panel",
    "vitrel_new_panel",
};

// One flag per argument in call order, 1 for an argument passed by reference and 0 for one passed
// by value. The number of flags is also the argument count the module must declare.
struct ByReference {
    const char *function;
    std::vector<uint8_t> flags;
};
// A function without a row here must have no argument info at all. For vitrel_getyx, {0, 1, 1}
// means the first argument goes by value and the next two by reference.
const ByReference kByReference[] = {
    {"vitrel_color_content", {0, 1, 1, 1}},
    {"vitrel_pair_content", {0, 1, 1}},
    {"vitrel_instr", {1}},
    {"vitrel_mousemask", {0, 1}},
    {"vitrel_getmouse", {1}},
    {"vitrel_mouse_trafo", {1, 1}},
    {"vitrel_wmouse_trafo", {0, 1, 1}},
    {"vitrel_getyx", {0, 1, 1}},
    {"vitrel_getmaxyx", {0, 1, 1}},
};

// Works on raw bytes so that padding, which no member name reaches, is checked too. The range must
// lie inside the object; a count of 0 gives true.
bool zero_bytes(const void *start, size_t offset, size_t count) {
    const auto *bytes = static_cast<const unsigned char *>(start) + offset;
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

// The record's fields as the host's 64-bit thread-safe build lays them out,
// written out here from the layout the host expects rather than from the
// header's struct: each field is read from the record's bytes at its offset.
enum class Holds { Zero, Number, Pointer, Text };
// The value of holds decides what is compared: number counts just for Number and text just for
// Text, and the other kinds leave both at their defaults.
struct RecordField {
    size_t offset;
    size_t width;
    const char *name;
    Holds holds;
    uint64_t number = 0;
    const char *text = nullptr;
};
// Rows must be in offset order with no holes, padding included as gap rows: the byte at 9 ends at
// 10, a gap of 6 leads to 16, and the last row ends at 160 + 8 = 168. Text rows give 0 for number
// only to reach the text field.
const RecordField kRecordTable[] = {
    {0, 2, "record size", Holds::Number, 168},
    {2, 2, "gap", Holds::Zero},
    {4, 4, "API number", Holds::Number, 20151012},
    {8, 1, "debug build", Holds::Number, 0},
    {9, 1, "thread-safe build", Holds::Number, 1},
    {10, 6, "gap", Holds::Zero},
    {16, 8, "settings table", Holds::Zero},
    {24, 8, "dependency list", Holds::Zero},
    {32, 8, "name", Holds::Text, 0, "vitrel"},
    {40, 8, "function table", Holds::Pointer},
    {48, 8, "start-up callback", Holds::Pointer},
    {56, 8, "shut-down callback", Holds::Pointer},
    {64, 8, "request start-up callback", Holds::Zero},
    {72, 8, "request shut-down callback", Holds::Zero},
    {80, 8, "information callback", Holds::Pointer},
    {88, 8, "version", Holds::Text, 0, "1.0.2"},
    {96, 8, "globals size", Holds::Zero},
    {104, 8, "globals slot", Holds::Zero},
    {112, 8, "globals constructor", Holds::Zero},
    {120, 8, "globals destructor", Holds::Zero},
    {128, 8, "post-deactivate callback", Holds::Zero},
    {136, 4, "started", Holds::Zero},
    {140, 1, "module kind", Holds::Zero},
    {141, 3, "gap", Holds::Zero},
    {144, 8, "library handle", Holds::Zero},
    {152, 4, "module number", Holds::Zero},
    {156, 4, "gap", Holds::Zero},
    // This host's own build id: the module must carry the one it is loaded by.
    {160, 8, "build id", Holds::Text, 0, ULEX_BUILD_ID},
};

// A little-endian field of up to 8 bytes.
uint64_t field_value(const void *record, const RecordField &f) {
    const auto *bytes = static_cast<const unsigned char *>(record) + f.offset;
    uint64_t n = 0;
    // Goes from the last byte to the first, so the highest byte is shifted in first. For the
    // record size the bytes are A8 00: 0 comes first, then 0 << 8 | A8 gives 168. Testing i before
    // decrementing it lets the unsigned counter stop at zero.
    for (size_t i = f.width; i-- > 0;) n = n << 8 | bytes[i];
    return n;
}

TEST(ModuleRecord, GetModuleReturnsTheSameRecordLaidOutAsTheHostExpects) {
    ulex_module_entry *m = load();
    ASSERT_NE(m, nullptr);
    // A second load must give the same address, so get_module has to hand out one lasting record
    // and not build a new one per call.
    EXPECT_EQ(load(), m);
    size_t covered = 0;
    for (const RecordField &f : kRecordTable) {
        SCOPED_TRACE(f.name);
        // Stops at the first hole or overlap in the table, since every later offset would be in
        // doubt.
        ASSERT_EQ(f.offset, covered) << "the table leaves no byte out";
        covered += f.width;
        uint64_t value = field_value(m, f);
        switch (f.holds) {
        case Holds::Zero:
            EXPECT_EQ(value, 0u);
            break;
        case Holds::Number:
            EXPECT_EQ(value, f.number);
            break;
        case Holds::Pointer:
            EXPECT_NE(value, 0u);
            break;
        case Holds::Text:
            // A null pointer ends the test here; otherwise the number read from the record is
            // turned back into the address of the text.
            ASSERT_NE(value, 0u);
            EXPECT_STREQ(reinterpret_cast<const char *>(static_cast<uintptr_t>(value)), f.text);
            break;
        }
    }
    // The table's total and the header's struct are checked apart, so a change in either one is
    // noticed.
    EXPECT_EQ(covered, 168u);
    EXPECT_EQ(sizeof(ulex_module_entry), 168u);
}

// Walks the module's table up to the row with a null name, comparing each row with kFunctionOrder
// by position and with kByReference by name.
TEST(ModuleRecord, FunctionTableHasTheRowsInOrderAndTheirArgumentInfo) {
    const ulex_function_entry *rows = load()->functions;
    size_t n = 0;
    for (; rows[n].name != nullptr; ++n) {
        // Keeps n inside kFunctionOrder when the module's table is longer than the list.
        ASSERT_LT(n, std::size(kFunctionOrder));
        EXPECT_STREQ(rows[n].name, kFunctionOrder[n]) << "row " << n;
        EXPECT_NE(rows[n].handler, nullptr) << rows[n].name;
        EXPECT_EQ(rows[n].flags, 0u) << rows[n].name;
        const ByReference *expected = nullptr;
        for (const ByReference &b : kByReference)
            if (std::strcmp(b.function, rows[n].name) == 0) expected = &b;
        // With no by-reference arguments the row has a null pointer and the largest 32-bit
        // unsigned count, which is what -1 becomes when stored in that field.
        if (expected == nullptr) {
            EXPECT_EQ(rows[n].arg_info, nullptr) << rows[n].name;
            EXPECT_EQ(rows[n].num_args, 4294967295u) << rows[n].name;
            continue;
        }
        const ulex_arg_info *arg_info = rows[n].arg_info;
        ASSERT_NE(arg_info, nullptr) << rows[n].name;
        ASSERT_EQ(rows[n].num_args, expected->flags.size()) << rows[n].name;
        // Element 0 is a header and not an argument, so the array has one element more than
        // num_args and argument i sits at index i + 1.
        EXPECT_EQ(arg_info[0].required_num_args, UINTPTR_MAX);
        EXPECT_TRUE(zero_bytes(&arg_info[0], 8, 16)) << rows[n].name;
        for (size_t i = 0; i < expected->flags.size(); ++i) {
            EXPECT_EQ(arg_info[i + 1].name, nullptr);
            EXPECT_EQ(arg_info[i + 1].pass_by_reference, expected->flags[i])
                << rows[n].name << " argument " << i + 1;
            // Covers bytes 8 to 16 and 18 to 23 of the element. Byte 17 is left out because it is
            // the by-reference flag, checked just above, which may be 1.
            EXPECT_TRUE(zero_bytes(&arg_info[i + 1], 8, 9) && zero_bytes(&arg_info[i + 1], 18, 6));
        }
    }
    // Catches a table that ends early, which the loop alone would accept. The literal count below
    // also catches a name dropped from both the module and the list.
    EXPECT_EQ(n, std::size(kFunctionOrder));
    EXPECT_EQ(n, 158u);
    // The closing row must be zero throughout, not just in its name.
    EXPECT_TRUE(zero_bytes(&rows[n], 0, sizeof(ulex_function_entry)));
}

// Reads the dynamic symbol table with nm, leaving out the symbols the module only imports. If nm
// cannot run there are no lines, and the comparison with get_module fails.
TEST(ModuleRecord, OnlyGetModuleIsExported) {
    FILE *nm = popen("nm -D --defined-only " VITREL_MODULE_PATH, "r");
    ASSERT_NE(nm, nullptr);
    std::vector<std::string> exported;
    char line[512];
    while (std::fgets(line, sizeof line, nm)) {
        char type = 0, name[400] = {};
        // A line holds an address, a type letter and a name. The address is skipped, and 399
        // characters leave room for the terminator in name.
        if (std::sscanf(line, "%*s %c %399s", &type, name) == 2) exported.push_back(name);
    }
    pclose(nm);
    EXPECT_EQ(exported, std::vector<std::string>{"get_module"});
}

struct Expected {
    const char *name;
    int64_t value;
};
// The # operator takes the argument as spelled and ## joins it to the prefix, so C(RED) becomes {
// "VITREL_COLOR_RED", COLOR_RED }.
#define C(n)                                                                                       \
    { "VITREL_COLOR_" #n, COLOR_##n }
#define K(n)                                                                                       \
    { "VITREL_KEY_" #n, KEY_##n }
// The cast to the unsigned chtype comes before widening, so a value with its top bit set is
// extended with zeros and does not turn negative.
#define A(n)                                                                                       \
    { "VITREL_A_" #n, static_cast<int64_t>(static_cast<chtype>(A_##n)) }
// Takes the full curses name, which # keeps as text although it is itself a macro: M(BUTTON_SHIFT)
// gives "VITREL_BUTTON_SHIFT" with the value of BUTTON_SHIFT.
#define M(n)                                                                                       \
    { "VITREL_" #n, static_cast<int64_t>(static_cast<mmask_t>(n)) }
// The order counts, since the start-up test compares by index. F1 to F12 are written as KEY_F0
// plus a number because curses has no separate names for them: F5 is KEY_F0 + 5.
const Expected kStartupConstants[] = {
    C(BLACK),
    C(RED),
    C(GREEN),
    C(YELLOW),
    C(BLUE),
    C(MAGENTA),
    C(CYAN),
    C(WHITE),
    K(DOWN),
    K(UP),
    K(LEFT),
    K(RIGHT),
    K(BACKSPACE),
    K(MOUSE),
    K(F0),
    {"VITREL_KEY_F1", KEY_F0 + 1},
    {"VITREL_KEY_F2", KEY_F0 + 2},
    {"VITREL_KEY_F3", KEY_F0 + 3},
    {"VITREL_KEY_F4", KEY_F0 + 4},
    {"VITREL_KEY_F5", KEY_F0 + 5},
    {"VITREL_KEY_F6", KEY_F0 + 6},
    {"VITREL_KEY_F7", KEY_F0 + 7},
    {"VITREL_KEY_F8", KEY_F0 + 8},
    {"VITREL_KEY_F9", KEY_F0 + 9},
    {"VITREL_KEY_F10", KEY_F0 + 10},
    {"VITREL_KEY_F11", KEY_F0 + 11},
    {"VITREL_KEY_F12", KEY_F0 + 12},
    K(DL),
    K(IL),
    K(DC),
    K(IC),
    K(EIC),
    K(CLEAR),
    K(EOS),
    K(EOL),
    K(SF),
    K(SR),
    K(NPAGE),
    K(PPAGE),
    K(STAB),
    K(CTAB),
    K(CATAB),
    K(ENTER),
    K(SRESET),
    K(RESET),
    K(PRINT),
    K(LL),
    K(A1),
    K(A3),
    K(B2),
    K(C1),
    K(C3),
    K(BTAB),
    K(BEG),
    K(CANCEL),
    K(CLOSE),
    K(COMMAND),
    K(COPY),
    K(CREATE),
    K(END),
    K(EXIT),
    K(FIND),
    K(HELP),
    K(HOME),
    K(MARK),
    K(MESSAGE),
    K(MOVE),
    K(NEXT),
    K(OPEN),
    K(OPTIONS),
    K(PREVIOUS),
    K(REDO),
    K(REFERENCE),
    K(REFRESH),
    K(REPLACE),
    K(RESTART),
    K(RESUME),
    K(SAVE),
    K(SBEG),
    K(SCANCEL),
    K(SCOMMAND),
    K(SCOPY),
    K(SCREATE),
    K(SDC),
    K(SDL),
    K(SELECT),
    K(SEND),
    K(SEOL),
    K(SEXIT),
    K(SFIND),
    K(SHELP),
    K(SHOME),
    K(SIC),
    K(SLEFT),
    K(SMESSAGE),
    K(SMOVE),
    K(SNEXT),
    K(SOPTIONS),
    K(SPREVIOUS),
    K(SPRINT),
    K(SREDO),
    K(SREPLACE),
    K(SRIGHT),
    K(SRSUME),
    K(SSAVE),
    K(SSUSPEND),
    K(SUNDO),
    K(SUSPEND),
    K(UNDO),
    K(RESIZE),
    A(NORMAL),
    A(STANDOUT),
    A(UNDERLINE),
    A(REVERSE),
    A(BLINK),
    A(DIM),
    A(BOLD),
    A(PROTECT),
    A(INVIS),
    A(ALTCHARSET),
    A(CHARTEXT),
    M(BUTTON1_PRESSED),
    M(BUTTON1_RELEASED),
    M(BUTTON1_CLICKED),
    M(BUTTON1_DOUBLE_CLICKED),
    M(BUTTON1_TRIPLE_CLICKED),
    M(BUTTON2_PRESSED),
    M(BUTTON2_RELEASED),
    M(BUTTON2_CLICKED),
    M(BUTTON2_DOUBLE_CLICKED),
    M(BUTTON2_TRIPLE_CLICKED),
    M(BUTTON3_PRESSED),
    M(BUTTON3_RELEASED),
    M(BUTTON3_CLICKED),
    M(BUTTON3_DOUBLE_CLICKED),
    M(BUTTON3_TRIPLE_CLICKED),
    M(BUTTON4_PRESSED),
    M(BUTTON4_RELEASED),
    M(BUTTON4_CLICKED),
    M(BUTTON4_DOUBLE_CLICKED),
    M(BUTTON4_TRIPLE_CLICKED),
    M(BUTTON_SHIFT),
    M(BUTTON_CTRL),
    M(BUTTON_ALT),
    M(ALL_MOUSE_EVENTS),
    M(REPORT_MOUSE_POSITION),
};

TEST(ModuleLifecycle, StartUpRegistersConstantsThenTheSlotThenTheKinds) {
    ulex_module_entry *m = load();
    // Other tests run start-up too, so what they recorded has to go before the calls are counted.
    constants.clear();
    kinds.clear();
    startup_calls.clear();
    ASSERT_EQ(m->startup(1, 42), 0);
    // Builds the whole expected sequence, one "constant" per row of the table and then the slot
    // and the two kinds, so an extra, absent or misplaced call fails the comparison.
    std::vector<std::string> order(std::size(kStartupConstants), "constant");
    order.insert(order.end(), {"slot", "kind", "kind"});
    EXPECT_EQ(startup_calls, order);
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(constants.size(), std::size(kStartupConstants));
    for (size_t i = 0; i < constants.size(); ++i) {
        EXPECT_EQ(constants[i].name, kStartupConstants[i].name) << "constant " << i;
        EXPECT_EQ(constants[i].value, kStartupConstants[i].value) << constants[i].name;
        EXPECT_EQ(constants[i].flags, 3) << constants[i].name;
        EXPECT_EQ(constants[i].module_number, 42) << constants[i].name;
    }
    EXPECT_EQ(slot_size, 4u);
    EXPECT_EQ(slot_dtor, nullptr);
    ASSERT_NE(slot_ctor, nullptr);
    // Starts at a value other than zero, so a constructor that wrote nothing would be noticed.
    int32_t block = -1;
    slot_ctor(&block);
    EXPECT_EQ(block, 0);
    // The order also fixes the ids: with kinds cleared above, the window kind got 7 and the panel
    // kind 8.
    EXPECT_EQ(kinds, (std::vector<std::string>{"vitrel_window", "vitrel_panel"}));
}

TEST(ModuleLifecycle, ShutDownEndsCursesOnlyWhenThisThreadInitialisedAndCursesModeIsOn) {
    ulex_module_entry *m = load();
    // Start-up gives the module its slot id, so this test does not depend on another having run
    // first.
    m->startup(1, 1);
    endwin_calls = 0;
    // First case: the flag is clear, so curses is left alone even though isendwin answers false.
    flag_block = 0;
    EXPECT_EQ(m->shutdown(1, 1), 0);
    EXPECT_EQ(endwin_calls, 0);
    // Second case: the flag is set and curses mode is on, so endwin is called once. Shut-down
    // leaves the flag as it was, which lets the third case reuse it.
    flag_block = 1;
    EXPECT_EQ(m->shutdown(1, 1), 0);
    EXPECT_EQ(endwin_calls, 1);
    EXPECT_EQ(flag_block, 1);
    // The script already left curses mode: a second endwin would redraw over its output.
    curses_ended = true;
    EXPECT_EQ(m->shutdown(1, 1), 0);
    // Still 1, the total from the case before, so this shut-down added no call.
    EXPECT_EQ(endwin_calls, 1);
    // Puts the shared answer back for tests that run later in the same process.
    curses_ended = false;
}

TEST(ModuleLifecycle, InformationRowsAreFixed) {
    ulex_module_entry *m = load();
    info.clear();
    m->info(m);
    // Major times 100 plus minor, taken from the curses header this test is built with: 6 and 4
    // would give "604".
    std::string version = std::to_string(NCURSES_VERSION_MAJOR * 100 + NCURSES_VERSION_MINOR);
    // The whole list is compared, so the start and end calls and the order of the rows count as
    // well. The color row says yes without any terminal being set up.
    EXPECT_EQ(info, (std::vector<std::string>{"start", "header vitrel support | enabled",
                                              "row PDCurses library version | " + version,
                                              "row color support | yes", "end"}));
}

} // namespace

// The function table: the families' rows placed in the order the host lists
// them, assembled at compile time so a misspelt or doubled name cannot build.
#include "module/function_table.hpp"

#include "functions/argless.hpp"
#include "functions/colour.hpp"
#include "functions/single_integer.hpp"
#include "functions/text_output.hpp"
#include "functions/text_queries.hpp"
#include "mouse/mouse.hpp"
#include "startup/init.hpp"
#include "windows/makers.hpp"
#include "windows/panels.hpp"
#include "windows/window_functions.hpp"

#include <array>
#include <span>
#include <string_view>

namespace vitrel {
namespace {

// Builds the module's function table during compilation, copying each entry from a family's row
// into the sequence of kOrder. count_rows gives the size, assemble looks up each name among the
// rows of kFamilies and checks the outcome, and kFunctionTable hands out the finished array. A new
// function needs both a row in a family and its name here, at the position it is to take; a name
// without a row places nothing.
constexpr std::string_view kOrder[] = {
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

// The order of the families has no effect on the table, as kOrder decides the positions. A new
// family has to be added here, since the row count and the lookup see only the rows listed.
constexpr std::span<const ulex_function_entry> kFamilies[] = {
    kStartupRows, kArglessRows, kSingleIntegerRows, kTextOutputRows, kTextQueryRows,
    kColourRows,  kWindowRows,  kPanelRows,         kMakerRows,      kMouseRows,
};

// The result is part of assemble's return type, so the sizes of the spans must be known to the
// compiler.
constexpr size_t count_rows() {
    size_t n = 0;
    for (auto family : kFamilies) n += family.size();
    return n;
}

// Throws (and so fails the build) for a row whose name is not in kOrder or
// appears twice.
constexpr std::array<ulex_function_entry, count_rows() + 1> assemble() {
    // One entry more than there are rows. The braces zero it, which leaves a null name at the end
    // for readers that walk the table until they meet one, as tests/fuzz/signatures.cpp does.
    std::array<ulex_function_entry, count_rows() + 1> table{};
    size_t placed = 0;
    // Names on the outside and rows on the inside put the entries in the order of kOrder. The
    // cost, names times rows, falls on the compiler alone.
    for (std::string_view name : kOrder) {
        size_t matches = 0;
        for (auto family : kFamilies)
            for (const ulex_function_entry &r : family)
                if (name == r.name) {
                    table[placed++] = r;
                    // The search goes on after a match, so that a second row of the same name is
                    // counted too.
                    ++matches;
                }
        // A throw reached during constant evaluation is a compile error, so this text shows up in
        // the build and not at run time.
        if (matches > 1) throw "a function has two rows";
    }
    // A row whose name is absent from kOrder leaves placed short: with 3 rows and one of them
    // misspelt, 2 are placed, and 2 against 3 stops the build.
    if (placed != count_rows()) throw "a row's name is not in the order";
    return table;
}

// Being constexpr forces assemble to run in the compiler; a plain const could fall back to
// initialisation at start-up, where the throws would come too late.
constexpr auto kTable = assemble();

} // namespace

// The array has static storage, so the pointer holds for as long as the module is loaded. It
// carries no length; the entry with the null name marks the end.
const ulex_function_entry *const kFunctionTable = kTable.data();

} // namespace vitrel

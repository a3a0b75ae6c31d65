// vitrel_init: the terminal set up once per process, curses modes set on every
// call, and the deferred constants (STDSCR and the line-drawing characters)
// registered the first time on each thread, or again in a later request.
#include "startup/init.hpp"

#include "startup/label_lines.hpp"

#include <ncursesw/term.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace vitrel {
namespace {

struct LineDrawing {
    std::string_view name;
    chtype (*value)(); // ACS_ values exist only once the terminal is set up
};

#define VITREL_ACS(name)                                                                           \
    {                                                                                              \
        "VITREL_" #name, [] { return static_cast<chtype>(name); }                                  \
    }
const std::array<LineDrawing, 25> kLineDrawing{{
    VITREL_ACS(ACS_ULCORNER), VITREL_ACS(ACS_LLCORNER), VITREL_ACS(ACS_URCORNER),
    VITREL_ACS(ACS_LRCORNER), VITREL_ACS(ACS_LTEE),     VITREL_ACS(ACS_RTEE),
    VITREL_ACS(ACS_BTEE),     VITREL_ACS(ACS_TTEE),     VITREL_ACS(ACS_HLINE),
    VITREL_ACS(ACS_VLINE),    VITREL_ACS(ACS_PLUS),     VITREL_ACS(ACS_S1),
    VITREL_ACS(ACS_S9),       VITREL_ACS(ACS_DIAMOND),  VITREL_ACS(ACS_CKBOARD),
    VITREL_ACS(ACS_DEGREE),   VITREL_ACS(ACS_PLMINUS),  VITREL_ACS(ACS_BULLET),
    VITREL_ACS(ACS_LARROW),   VITREL_ACS(ACS_RARROW),   VITREL_ACS(ACS_DARROW),
    VITREL_ACS(ACS_UARROW),   VITREL_ACS(ACS_BOARD),    VITREL_ACS(ACS_LANTERN),
    VITREL_ACS(ACS_BLOCK),
}};
#undef VITREL_ACS

void register_deferred(std::string_view name, const ulex_value &value) {
    ulex_constant c{};
    c.value = value;
    c.name = moru_string_new(name.data(), name.size(), 0);
    c.flags = ULEX_CONST_CS;
    c.module_number = globals.module_number;
    moru_register_constant(&c);
}

void register_deferred_constants() {
    ulex_value handle{};
    ulex_set_resource(&handle, register_window_handle(share_window(stdscr, false)));
    register_deferred("STDSCR", handle);
    for (const LineDrawing &acs : kLineDrawing) {
        ulex_value value{};
        ulex_set_long(&value, acs.value());
        register_deferred(acs.name, value);
    }
}

// Why newterm could not set the terminal up, in the user's terms. setupterm
// reads the same terminal description and says which part failed.
void warn_unusable_terminal() {
    const char *term = std::getenv("TERM");
    int status = 0;
    bool described = setupterm(nullptr, terminal_descriptor(), &status) == OK;
    int rows = described ? tigetnum("lines") : 0;
    if (described) del_curterm(cur_term);
    const char *message = "cannot initialize the terminal \"%s\"";
    // With soft labels set up first, newterm needs a row beside their lines.
    if (described && pending_label_lines() > 0 && rows > 0 && rows <= pending_label_lines())
        message = "cannot initialize the terminal \"%s\": it has too few rows for the soft-label "
                  "lines and a line of the screen";
    if (term == nullptr || *term == '\0')
        message = "cannot initialize the terminal: TERM is not set";
    else if (!described && status == -1)
        message = "cannot initialize the terminal: no terminal database found for \"%s\"";
    else if (!described && status == 1)
        message = "cannot initialize the terminal: \"%s\" is a hard-copy terminal";
    else if (!described)
        message = "cannot initialize the terminal: unknown terminal type \"%s\"";
    ulex_error_docref0(nullptr, ULEX_SEVERITY_WARNING, message, term);
}

// newterm rather than initscr: initscr ends the whole process when the
// terminal cannot be set up, losing whatever the script had not saved.
bool set_up_terminal() {
    if (stdscr != nullptr) return true;
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        warn_unusable_terminal();
        return false;
    }
    def_prog_mode();
    hold_resizes_without_room();
    return true;
}

} // namespace

void vitrel_init(ulex_call_frame *, ulex_value *) {
    if (!set_up_terminal()) return;
    keypad(stdscr, TRUE);
    nonl();
    cbreak();
    // A later request on this thread finds the flag set but its constants gone.
    if (initialized() != 0 && moru_constant_exists("STDSCR", 6)) return;
    register_deferred_constants();
    initialized() = 1;
}

} // namespace vitrel

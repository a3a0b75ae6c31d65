// Input: the delay and timeout modes of a window's reads, the Escape delay,
// key names, a bounded line of text and whole characters as UTF-8.
#pragma once

#include "vitrel_ext/by_hand.hpp"

namespace vitrel::ext {

// The most a line read takes, whatever the script asks for.
inline constexpr int64_t kMaxLineBytes = 4096;

// At most count bytes (0 to kMaxLineBytes) read into text.
void get_line(ulex_value *result, WINDOW *window, ulex_value *text, int64_t count);
inline void getnstr(ulex_value *r, ulex_value *text, int64_t n) { get_line(r, stdscr, text, n); }

// OK with the character as UTF-8 in c, KEY_CODE_YES with a function key's
// code in c, or ERR with c as it was.
void get_character(ulex_value *result, WINDOW *window, ulex_value *c);
inline void get_wch(ulex_value *r, ulex_value *c) { get_character(r, stdscr, c); }

// A read through a window refreshes it first: one the terminal shrank away
// from is refused (-1), as vitrel_wgetch refuses it, and reads no key.
int mvwgetch(WINDOW *window, int y, int x);

// The one character of a UTF-8 string, pushed back as a wide character.
void unget_wch(ulex_value *result, std::string_view character);

inline constexpr Spec kGetnstrSpec = "z/l";
inline constexpr Spec kWgetnstrSpec = "rz/l";
inline constexpr Spec kGetWchSpec = "z/";
inline constexpr Spec kWgetWchSpec = "rz/";

inline constexpr ulex_function_entry kInputRows[] = {
    row("vitrel_mvwgetch", bind<"rll", &ext::mvwgetch, Unguarded, Int>),
    row("vitrel_nodelay", bind<"rb", &nodelay, Unguarded, Int>),
    row("vitrel_notimeout", bind<"rb", &notimeout, Unguarded, Int>),
    row("vitrel_intrflush", bind<"rb", &intrflush, Unguarded, Int>),
    row("vitrel_set_escdelay", bind<"l", &set_escdelay, Guarded, Int>),
    row("vitrel_get_escdelay", bind<"", &get_escdelay, Guarded, Int>),
    row("vitrel_keyname", bind<"l", &keyname, Guarded, Text<64>>),
    row("vitrel_has_mouse", bind<"", &has_mouse, Guarded, BoolInt>),
    row<kGetnstrSpec, 1>("vitrel_getnstr", by_hand<kGetnstrSpec, Guarded, &getnstr>),
    row<kWgetnstrSpec, 0, 1>("vitrel_wgetnstr", by_hand<kWgetnstrSpec, Unguarded, &get_line>),
    row<kGetWchSpec, 1>("vitrel_get_wch", by_hand<kGetWchSpec, Guarded, &get_wch>),
    row<kWgetWchSpec, 0, 1>("vitrel_wget_wch", by_hand<kWgetWchSpec, Unguarded, &get_character>),
    row("vitrel_unget_wch", by_hand<"s", Guarded, &unget_wch>),
};

} // namespace vitrel::ext

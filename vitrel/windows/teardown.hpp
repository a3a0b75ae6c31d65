// The end of a request: the windows its handles still hold go all at once
// with the screen. ncurses's delwin walks the whole list of windows each time,
// so deleting N windows one by one takes time in N squared.
#pragma once

#include "module/curses.hpp"

#include <cstdint>

namespace vitrel::teardown {

// The screen newterm made for the module, until the end of a request ends it.
void screen_made(SCREEN *screen);
// Which screen a new window belongs to; a window whose screen has ended went
// with it and must not be deleted again.
uint32_t current_screen();
bool screen_alive(uint32_t screen);

// The windows the module made (for its handles), while they live, and
// whether it made a panel on the screen.
void window_made();
void window_deleted();
void panel_made();

// The request-end callback: when windows this thread made for its handles
// remain, no other thread's do and the screen never had a panel, curses mode
// ends and the screen is deleted with all its windows; their handles then
// release nothing more.
int end_request(int module_kind, int module_number);

} // namespace vitrel::teardown

// vitrel_putp: a capability string written as ncurses's putp writes it, with
// its padding waits bounded and given way to a handled signal.
#pragma once

namespace vitrel::routines {

int putp(const char *text);

} // namespace vitrel::routines

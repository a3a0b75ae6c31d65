// The companion's constants, registered at its start-up: the fifth mouse
// button, the attribute masks and KEY_CODE_YES, with ncurses's values.
#pragma once

namespace vitrel::ext {

void register_constants(int module_number);

} // namespace vitrel::ext

// The screen-dump readers behind vitrel_scr_restore, vitrel_scr_init and
// vitrel_scr_set.
#pragma once

namespace vitrel::dumps {

// The dump readers, refusing (ERR) a file that holds no well-formed dump of a
// screen the size of the standard screen, and leaving the screen as it was:
// ncurses hangs or reads out of bounds on some malformed cells, and an image
// of another size overruns the screen's lines at the next refresh or resize.
int scr_restore(const char *file);
int scr_init(const char *file);
int scr_set(const char *file);

} // namespace vitrel::dumps

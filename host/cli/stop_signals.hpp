// SIGINT, SIGTERM and SIGHUP: the script stops at its next safe point, the
// program puts everything back as at any other end, then dies by the signal so
// that its parent (a shell loop, a service manager) sees why it ended.
#pragma once

namespace ulex::cli {

// Before any module starts, so that curses finds these signals handled and
// leaves them alone. A signal the program inherits as ignored stays ignored.
void catch_stop_signals();
// The script has stopped: waits that begin now are no longer cut short.
void script_stopped();
// After a stop signal, dies by it with its default action; otherwise returns.
void die_if_stopped();

} // namespace ulex::cli

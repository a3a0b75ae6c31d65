// The waits of vitrel_napms and vitrel_delay_output, which end early when the
// program handles a signal, so that a signal that stops the script is not held
// up until the wait has run out.
#pragma once

namespace vitrel::routines {

int napms(int ms);
int delay_output(int ms);

} // namespace vitrel::routines

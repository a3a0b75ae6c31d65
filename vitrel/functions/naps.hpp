// The waits of vitrel_napms, vitrel_delay_output and vitrel_putp's padding,
// which end early when the program handles a signal, so that a signal that
// stops the script is not held up until the wait has run out.
#pragma once

namespace vitrel::routines {

int napms(int ms);
int delay_output(int ms);

// A wait of ms milliseconds as delay_output makes it (padding characters
// where the terminal has them, else a sleep); false when a handled signal cut
// the sleep short.
bool pad(int ms);

} // namespace vitrel::routines

// A thread's cache of freed blocks goes back to the heap when the thread ends.
// The cache itself stays trivially destructible, so reaching it costs no check
// of its own; a guard of this kind, touched once when the cache is first used,
// has its destructor run `close` when the thread ends.
#pragma once

namespace ulex {

template <void (*close)()>
struct CloseAtThreadEnd {
    bool armed = false;
    ~CloseAtThreadEnd() { close(); }
};

} // namespace ulex

// The frame for a handler written out by hand: by_hand<Spec, Guard, &f> parses
// by Spec, runs Guard, makes each argument as f's parameter after the result
// and calls f(result, arguments...), so f holds only what its function does
// beyond the routine.
#pragma once

#include "startup/call_frame.hpp"

#include <string_view>
#include <tuple>

namespace vitrel {

// Text with its length, NUL bytes included, for a handler that reads every
// byte (a character given as UTF-8).
template <>
struct Arg<std::string_view, 's'> {
    std::string_view value;
    bool load(const Slot<'s'> &s) {
        value = {s.bytes, s.length};
        return true;
    }
};

} // namespace vitrel

namespace vitrel::ext {

template <Spec S, class Guard, class F>
struct ByHand;

template <Spec S, class Guard, class... P>
struct ByHand<S, Guard, void (*)(ulex_value *, P...)> {
    template <void (*F)(ulex_value *, P...)>
    static void handler(ulex_call_frame *frame, ulex_value *result) {
        Parsed<S, Guard, P...> in;
        if (!in.take(frame, result)) return;
        std::apply([result](P... args) { F(result, args...); }, in.values());
    }
};

template <Spec S, class Guard, auto F>
inline constexpr ulex_handler by_hand = &ByHand<S, Guard, decltype(F)>::template handler<F>;

} // namespace vitrel::ext

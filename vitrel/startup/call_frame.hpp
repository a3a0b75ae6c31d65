// The common call frame of every script function: parse the arguments by the
// type-spec, run the guard, fetch handles, call one curses routine, write its
// output parameters back and convert its result. bind<Spec, Routine, Guard,
// Result> is that frame as a plain handler for a function-table row; the
// narrowing of each argument follows from the routine's own parameter types.
// Parsed<Spec, Guard, Types...> is its first steps for a handler written out
// by hand, checked against the types the handler asks for.
#pragma once

#include "module/arg_info.hpp"
#include "module/curses.hpp"
#include "module/host_values.hpp"
#include "startup/guard.hpp"
#include "windows/handles.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vitrel {

// ---- type-spec strings ---------------------------------------------------------

// 'c' is the frame's own letter: an integer the host parses as 'l', narrowed
// to int and held to the coordinate range (kHeldCoordinate).
inline constexpr std::string_view kSpecLetters = "lsbrzac";

template <size_t N>
struct Spec {
    char text[N];  // the host's type-spec, 'c' read as 'l'
    char kinds[N]; // the letters as the row gives them
    constexpr Spec(const char (&s)[N]) {
        std::copy_n(s, N, kinds);
        std::transform(s, s + N, text, [](char c) { return c == 'c' ? 'l' : c; });
    }
    constexpr size_t letters() const {
        return static_cast<size_t>(std::count_if(kinds, kinds + N - 1, [](char c) {
            return kSpecLetters.find(c) != std::string_view::npos;
        }));
    }
    constexpr char letter(size_t index) const {
        size_t at = position(index);
        return at < N ? kinds[at] : '\0';
    }
    // Whether the letter is followed by '/': the host separates the value, so
    // the handler may write into it.
    constexpr bool separated(size_t index) const {
        size_t at = position(index);
        return at + 1 < N && kinds[at + 1] == '/';
    }
    // Whether the letter is followed by '!': the host lets null through.
    constexpr bool nullable(size_t index) const {
        size_t at = position(index);
        return at + 1 < N && kinds[at + 1] == '!';
    }
    // Whether the letter comes after '|': the call may leave it out.
    constexpr bool optional(size_t index) const {
        size_t at = position(index);
        return std::find(kinds, kinds + std::min(at, N), '|') != kinds + std::min(at, N);
    }

  private:
    constexpr size_t position(size_t index) const {
        for (size_t at = 0; at + 1 < N; ++at)
            if (kSpecLetters.find(kinds[at]) != std::string_view::npos && index-- == 0) return at;
        return N;
    }
};

// ---- what moru_parse_parameters writes for each letter ---------------------------

// A slot is left unset until the host writes it: the parse writes every letter
// the call gives, so only a letter the call may leave out ('|') or that null
// leaves alone ('!') takes its preset first (preset()). The empty constructors
// keep a tuple of slots from zeroing them: stores the call path need not make.
template <char Letter>
struct Slot {
    ulex_value *value; // r, z, a
    Slot() {}
    void preset() { value = nullptr; }
    auto targets() { return std::tuple(&value); }
};
template <>
struct Slot<'l'> {
    int64_t value;
    Slot() {}
    void preset() { value = 0; }
    auto targets() { return std::tuple(&value); }
};
template <>
struct Slot<'c'> : Slot<'l'> {
    Slot() {}
};
template <>
struct Slot<'b'> {
    uint8_t value;
    Slot() {}
    void preset() { value = 0; }
    auto targets() { return std::tuple(&value); }
};
template <>
struct Slot<'s'> {
    char *bytes;
    size_t length;
    Slot() {}
    void preset() {
        bytes = nullptr;
        length = 0;
    }
    auto targets() { return std::tuple(&bytes, &length); }
};

// ---- narrowing a script integer to a curses parameter ------------------------------

// Low bits only, no range check: 32 for int and chtype, 16 for short, 8 for bool.
template <class P>
constexpr P narrow(int64_t n) {
    if constexpr (std::is_same_v<P, bool>)
        return (n & 0xff) != 0;
    else
        return static_cast<P>(static_cast<std::make_unsigned_t<P>>(n));
}

// ---- one routine argument, made from its slot -----------------------------------

// Only the pairs specialised below exist; bind checks a row's pairs with Fits
// before it makes any, so a letter that does not fit its parameter is one
// error in the row.
template <class P, char Letter>
struct Arg;

template <class P, char Letter>
concept Fits = requires {
    sizeof(Arg<P, Letter>);
};

template <class P>
requires std::is_integral_v<P>
struct Arg<P, 'l'> {
    P value{};
    bool load(const Slot<'l'> &s) {
        value = narrow<P>(s.value);
        return true;
    }
};

// A coordinate: its low 32 bits, as for every int, then held to the short
// range. ncurses keeps positions and sizes in shorts but adds script values to
// them in int arithmetic unchecked, and overflows near the ends of the int
// range (mvcur, mvwin under move_panel). A held value past every window's edge
// stays past it, so curses gives its own answer for an out-of-range position
// and its sums cannot overflow.
inline constexpr int kHeldCoordinate = 32767;

template <>
struct Arg<int, 'c'> {
    int value = 0;
    bool load(const Slot<'c'> &s) {
        value = std::clamp(narrow<int>(s.value), -kHeldCoordinate - 1, kHeldCoordinate);
        return true;
    }
};

template <>
struct Arg<bool, 'b'> {
    bool value = false;
    bool load(const Slot<'b'> &s) {
        value = s.value != 0;
        return true;
    }
};

// Text ends at its first NUL byte: curses gets the bytes, not the length.
template <>
struct Arg<const char *, 's'> {
    const char *value = nullptr;
    bool load(const Slot<'s'> &s) {
        value = s.bytes;
        return true;
    }
};

// A cell string: four bytes a cell, least significant first, a short last
// group completed with zeros, then one zero cell, so the routine never reads
// past the string.
template <>
struct Arg<const chtype *, 's'> {
    chtype *value = nullptr;
    bool load(const Slot<'s'> &s) {
        size_t cells = (s.length + 3) / 4;
        value = static_cast<chtype *>(moru_request_alloc((cells + 1) * sizeof(chtype)));
        std::fill_n(value, cells + 1, chtype{0});
        for (size_t i = 0; i < s.length; ++i)
            value[i / 4] |= static_cast<chtype>(static_cast<unsigned char>(s.bytes[i]))
                            << (8 * (i % 4));
        return true;
    }
    ~Arg() {
        if (value) moru_request_free(value);
    }
};

// A handle fetched as a window or panel, or as the cell behind it; the fetch
// reports a handle of another kind, and the call is refused.
template <class P, P (*Fetch)(ulex_value *)>
struct Fetched {
    P value = nullptr;
    bool load(const Slot<'r'> &s) { return (value = Fetch(s.value)) != nullptr; }
};
template <>
struct Arg<WINDOW *, 'r'> : Fetched<WINDOW *, fetch_window> {};
template <>
struct Arg<PANEL *, 'r'> : Fetched<PANEL *, fetch_panel> {};
template <>
struct Arg<WindowCell *, 'r'> : Fetched<WindowCell *, fetch_window_cell> {};
template <>
struct Arg<PanelCell *, 'r'> : Fetched<PanelCell *, fetch_panel_cell> {};

// The letters whose slot holds a script value.
template <char Letter>
concept ValueLetter = Letter == 'r' || Letter == 'z' || Letter == 'a';

// The script value itself, for a handler that reads or writes it by hand.
template <char Letter>
requires ValueLetter<Letter>
struct Arg<ulex_value *, Letter> {
    ulex_value *value = nullptr;
    bool load(const Slot<Letter> &s) {
        value = s.value;
        return true;
    }
};

// Any value as an integer, by the host's conversion of a copy: the caller's
// value stays as it is.
template <class P>
requires std::is_integral_v<P>
struct Arg<P, 'z'> {
    P value{};
    bool load(const Slot<'z'> &s) {
        value = narrow<P>(integer_of(s.value));
        return true;
    }
};

// An output parameter: the routine writes into a local that starts at 0, and
// the frame stores it into the caller's variable after the routine, whatever
// the routine returned. The letter must be 'z/', the caller's own variable.
template <class P>
requires std::is_integral_v<P>
struct Arg<P *, 'z'> {
    P held{};
    P *value = nullptr;
    bool load(const Slot<'z'> &) {
        value = &held;
        return true;
    }
    void write_back(const Slot<'z'> &s) { store_integer(s.value, held); }
};

// ---- results ------------------------------------------------------------------------

struct Int { // int, sign-extended: ERR arrives as -1
    static void set(ulex_value *r, int n) { ulex_set_long(r, n); }
};
struct UInt { // chtype, mmask_t or an int read as 32 unsigned bits
    static void set(ulex_value *r, uint32_t n) { ulex_set_long(r, n); }
};
struct BoolInt { // bool as the integer 1 or 0
    static void set(ulex_value *r, bool b) { ulex_set_long(r, b ? 1 : 0); }
};
struct Boolean {
    static void set(ulex_value *r, bool b) { ulex_set_bool(r, b); }
};
struct OkBoolean { // true when the routine returns OK
    static void set(ulex_value *r, int n) { ulex_set_bool(r, n == OK); }
};
struct Null { // routines without a result
    static void set(ulex_value *) {}
};
struct LowByte { // one byte of a character as a string, empty for 0
    static void set(ulex_value *r, uint32_t c) {
        char byte = static_cast<char>(c & 0xff);
        moru_value_set_string(r, &byte, byte != 0 ? 1 : 0);
    }
};
template <size_t Limit>
struct Text { // a name cut to Limit - 1 bytes; no name gives ""
    static void set(ulex_value *r, const char *text) {
        char buffer[Limit];
        ulex_strlcpy(buffer, text ? text : "", Limit);
        moru_value_set_string(r, buffer, std::strlen(buffer));
    }
};

// ---- the frame ------------------------------------------------------------------------

template <class F>
struct Routine;
template <class R, class... P>
struct Routine<R (*)(P...)> {
    using result = R;
    using params = std::tuple<P...>;
    static constexpr size_t arity = sizeof...(P);
};

// An argument that writes into its slot's value after the routine.
template <class A, class Sl>
concept WritesBack = requires(A &arg, const Sl &slot) {
    arg.write_back(slot);
};

// A letter fits its parameter, and an output parameter's letter is 'z/'.
template <Spec S, size_t I, class P>
constexpr bool letter_fits() {
    if constexpr (Fits<P, S.letter(I)>)
        return !WritesBack<Arg<P, S.letter(I)>, Slot<S.letter(I)>> || S.separated(I);
    else
        return false;
}

template <Spec S, class Params, size_t... I>
constexpr bool letters_fit(std::index_sequence<I...>) {
    return (letter_fits<S, I, std::tuple_element_t<I, Params>>() && ...);
}

// A type-spec that does not fit the parameters it fills fails here with one
// of the two messages; the callers make nothing more of it.
template <Spec S, class Params>
constexpr bool fits_parameters() {
    constexpr size_t arity = std::tuple_size_v<Params>;
    constexpr bool counted = S.letters() == arity;
    static_assert(counted, "the type-spec must have one letter per parameter");
    constexpr bool fit = counted && letters_fit<S, Params>(std::make_index_sequence<arity>{});
    static_assert(!counted || fit,
                  "a type-spec letter does not fit its parameter: l takes an integer, c an int "
                  "coordinate, b a bool, s a const char * or const chtype *, r a WINDOW *, "
                  "PANEL *, their cells or the value, z any value as an integer, an integer "
                  "output such as short * or int * (as z/) or the value, a the value");
    return fit;
}

// ---- the steps of a call -------------------------------------------------------------

// Each step is inlined into the handler that takes it: shared by rows of the
// same type-spec, a step left as a call of its own costs the short rows a
// few percent.

template <Spec S, size_t... I>
using Slots = std::tuple<Slot<S.letter(I)>...>;
template <Spec S, class Params, size_t... I>
using Args = std::tuple<Arg<std::tuple_element_t<I, Params>, S.letter(I)>...>;

// The preset of a slot whose letter the host may leave unwritten.
template <Spec S, size_t J, class Sl>
[[gnu::always_inline]] inline void preset_one([[maybe_unused]] Sl &slot) {
    if constexpr (S.optional(J) || S.nullable(J)) slot.preset();
}

// The host parses the arguments into the slots; false after its report.
template <Spec S, size_t... I>
[[gnu::always_inline]] inline bool parse([[maybe_unused]] ulex_call_frame *frame,
                                         [[maybe_unused]] Slots<S, I...> &slots) {
    if constexpr (sizeof...(I) > 0) {
        (preset_one<S, I>(std::get<I>(slots)), ...);
        auto targets = std::tuple_cat(std::get<I>(slots).targets()...);
        int parsed = std::apply(
            [&](auto... t) { return moru_parse_parameters(frame->argc, S.text, t...); }, targets);
        if (parsed == -1) return false;
    }
    return true;
}

// One argument from its slot; a null the host let through ('!') reaches the
// routine as a null pointer.
template <Spec S, size_t J, class A, class Sl>
[[gnu::always_inline]] inline bool load_one(A &arg, const Sl &slot) {
    if constexpr (S.nullable(J)) {
        const ulex_value *v = slot.value;
        if (v == nullptr || ulex_type(v) == ULEX_TAG_NULL) return true;
    }
    return arg.load(slot);
}

// Every argument from its slot, in order; a refused fetch stops the call with
// false as its result.
template <Spec S, class Params, size_t... I>
[[gnu::always_inline]] inline bool load(Args<S, Params, I...> &args, const Slots<S, I...> &slots,
                                        ulex_value *result) {
    if ((load_one<S, I>(std::get<I>(args), std::get<I>(slots)) && ...)) return true;
    ulex_set_false(result);
    return false;
}

// An output parameter, into the caller's variable; nothing for the others.
template <class A, class Sl>
[[gnu::always_inline]] inline void write_back([[maybe_unused]] A &arg,
                                              [[maybe_unused]] const Sl &slot) {
    if constexpr (WritesBack<A, Sl>) arg.write_back(slot);
}

// Parse, guard, fetch, routine, output parameters, result: the frame of a row
// whose letters fit.
template <Spec S, auto F, class Guard, class Result, size_t... I>
void run_frame(ulex_call_frame *frame, ulex_value *result, std::index_sequence<I...>) {
    using R = Routine<decltype(F)>;
    Slots<S, I...> slots;
    if (!parse<S, I...>(frame, slots)) return;
    if (!Guard::pass(result)) return;
    Args<S, typename R::params, I...> args;
    if (!load<S, typename R::params, I...>(args, slots, result)) return;
    if constexpr (std::is_void_v<typename R::result>) {
        F(std::get<I>(args).value...);
        Result::set(result);
    } else {
        Result::set(result, F(std::get<I>(args).value...));
    }
    (write_back(std::get<I>(args), std::get<I>(slots)), ...);
}

template <Spec S, class Guard, class Params, class Indices>
class Arguments;

// The same steps for a handler written out by hand, which asks for its
// arguments as the parameter types P.
template <Spec S, class Guard, class... P, size_t... I>
class Arguments<S, Guard, std::tuple<P...>, std::index_sequence<I...>> {
  public:
    // Parse, guard, fetch: whether the call goes on. When it stops, the
    // result is set (false for a refused fetch) and any report made.
    bool take(ulex_call_frame *frame, ulex_value *result) {
        return parse<S, I...>(frame, slots_) && Guard::pass(result) &&
               load<S, std::tuple<P...>, I...>(args_, slots_, result);
    }
    std::tuple<P...> values() const { return {std::get<I>(args_).value...}; }

  private:
    Slots<S, I...> slots_;
    Args<S, std::tuple<P...>, I...> args_;
};

// The first steps of the frame for a handler written out by hand: parse by S,
// run Guard, make each argument as the parameter type given for it, and
// refuse (false) when a fetch fails:
//     Parsed<"rl", Unguarded, WINDOW *, int> in;
//     if (!in.take(frame, result)) return;
//     auto [window, n] = in.values();
template <Spec S, class Guard, class... P>
requires(fits_parameters<S, std::tuple<P...>>()) using Parsed =
    Arguments<S, Guard, std::tuple<P...>, std::index_sequence_for<P...>>;

// A row that does not fit its routine fails in fits_parameters and nothing
// else: the frame is made only for a row that fits.
template <Spec S, auto F, class Guard, class Result>
void bind([[maybe_unused]] ulex_call_frame *frame, [[maybe_unused]] ulex_value *result) {
    using R = Routine<decltype(F)>;
    if constexpr (fits_parameters<S, typename R::params>())
        run_frame<S, F, Guard, Result>(frame, result, std::make_index_sequence<R::arity>{});
}

// ---- function-table rows ------------------------------------------------------------------

constexpr ulex_function_entry row(const char *name, ulex_handler handler) {
    return {name, handler, nullptr, UINT32_MAX, 0};
}

// Whether argument i is marked by reference in the flags given for the first
// arguments.
template <uint8_t... ByReference>
constexpr bool marked(size_t i) {
    constexpr uint8_t flags[] = {ByReference...};
    return i < sizeof...(ByReference) && flags[i] != 0;
}

template <Spec S, uint8_t... ByReference>
constexpr bool marked_are_values() {
    for (size_t i = 0; i < S.letters(); ++i)
        if (marked<ByReference...>(i) && S.letter(i) != 'z') return false;
    return sizeof...(ByReference) <= S.letters();
}

template <Spec S, uint8_t... ByReference>
constexpr bool written_are_marked() {
    for (size_t i = 0; i < S.letters(); ++i)
        if (S.letter(i) == 'z' && S.separated(i) && !marked<ByReference...>(i)) return false;
    return true;
}

// The row of a function that writes into the caller's variables, bound or
// written out by hand: one flag for each of its first arguments (1: by
// reference) and S, the type-spec its handler parses with. A by-reference variable arrives as a
// value ('z'), and a value the handler writes into ('z/') must be the caller's
// variable, or the write would go to a copy.
template <Spec S, uint8_t... ByReference>
constexpr ulex_function_entry row(const char *name, ulex_handler handler) {
    static_assert(sizeof...(ByReference) > 0, "a row with argument information marks arguments");
    static_assert(marked_are_values<S, ByReference...>(),
                  "an argument passed by reference must have the letter z in the type-spec");
    static_assert(written_are_marked<S, ByReference...>(),
                  "an argument the handler writes into (z/) must be passed by reference");
    return {name, handler, ArgInfo<ByReference...>::entries, sizeof...(ByReference), 0};
}

} // namespace vitrel

// Rows and hand-written handlers whose type-spec does not fit, one per CASE:
// each must fail to compile with the check's own message. Without a CASE the
// file holds only rows that fit, and compiles.
#include "startup/call_frame.hpp"

namespace vitrel {

inline constexpr ulex_function_entry kFitting[] = {
    row("fits_bound", bind<"rl", &wattron, Unguarded, Int>),
    row<"lz/z/", 0, 1, 1>("fits_outputs", bind<"lz/z/", &pair_content, Guarded, Int>),
};

void fits_by_hand(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"r!z", Unguarded, PANEL *, ulex_value *> in;
    if (in.take(frame, result)) ulex_set_true(result);
}

#if defined(CASE_TOO_FEW_LETTERS)
void misfit(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"rl", Unguarded, WINDOW *> in;
    (void)in.take(frame, result);
}
#elif defined(CASE_TEXT_FOR_AN_INTEGER)
inline constexpr ulex_function_entry kMisfit = row("m", bind<"rs", &wattron, Unguarded, Int>);
#elif defined(CASE_WINDOW_FOR_A_VALUE)
void misfit(ulex_call_frame *frame, ulex_value *result) {
    Parsed<"z", Unguarded, WINDOW *> in;
    (void)in.take(frame, result);
}
#elif defined(CASE_OUTPUT_NOT_SEPARATED)
inline constexpr ulex_function_entry kMisfit =
    row<"lzz", 0, 1, 1>("m", bind<"lzz", &pair_content, Guarded, Int>);
#elif defined(CASE_BY_REFERENCE_NOT_A_VALUE)
inline constexpr ulex_function_entry kMisfit =
    row<"lz/z/", 1, 1, 1>("m", bind<"lz/z/", &pair_content, Guarded, Int>);
#elif defined(CASE_WRITTEN_NOT_BY_REFERENCE)
inline constexpr ulex_function_entry kMisfit =
    row<"lz/z/", 0, 1, 0>("m", bind<"lz/z/", &pair_content, Guarded, Int>);
#endif

} // namespace vitrel

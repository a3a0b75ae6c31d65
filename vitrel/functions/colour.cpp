// The colour queries that answer through the caller's variables: a colour's
// red, green and blue, and a pair's foreground and background.
#include "functions/colour.hpp"

#include "module/host_values.hpp"

namespace vitrel {

// The outputs start at 0 and are stored whatever the routine returns, so a
// refused query leaves 0 in every variable.
void vitrel_color_content(ulex_call_frame *frame, ulex_value *result) {
    int64_t colour = 0;
    ulex_value *red = nullptr, *green = nullptr, *blue = nullptr;
    if (moru_parse_parameters(frame->argc, kColorContentSpec.text, &colour, &red, &green, &blue) ==
        -1)
        return;
    if (!Guarded::pass(result)) return;
    short r = 0, g = 0, b = 0;
    int status = color_content(narrow<short>(colour), &r, &g, &b);
    store_integer(red, r);
    store_integer(green, g);
    store_integer(blue, b);
    Int::set(result, status);
}

void vitrel_pair_content(ulex_call_frame *frame, ulex_value *result) {
    int64_t pair = 0;
    ulex_value *foreground = nullptr, *background = nullptr;
    if (moru_parse_parameters(frame->argc, kPairContentSpec.text, &pair, &foreground,
                              &background) == -1)
        return;
    if (!Guarded::pass(result)) return;
    short fg = 0, bg = 0;
    int status = pair_content(narrow<short>(pair), &fg, &bg);
    store_integer(foreground, fg);
    store_integer(background, bg);
    Int::set(result, status);
}

} // namespace vitrel

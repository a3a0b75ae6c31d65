// The mouse functions that read or write script variables: the event array in
// both directions, the old mask, and the coordinates converted in place.
#include "mouse/mouse.hpp"

#include "module/host_values.hpp"

#include <string_view>

namespace vitrel {
namespace {

// The event array's keys, in the order a script sees them.
constexpr std::string_view kId = "id", kX = "x", kY = "y", kZ = "z", kMask = "mmask";

// An element of the event array by the integer conversion, the caller's array
// unchanged; a missing key reads as 0.
int64_t event_field(ulex_value *event, std::string_view key) {
    ulex_value *element = moru_hash_str_find(event->value.arr, key.data(), key.size());
    return element ? integer_of(element) : 0;
}

} // namespace

void vitrel_mousemask(ulex_call_frame *frame, ulex_value *result) {
    int64_t mask = 0;
    ulex_value *old_mask = nullptr;
    if (moru_parse_parameters(frame->argc, kMousemaskSpec.text, &mask, &old_mask) == -1) return;
    if (!Guarded::pass(result)) return;
    // mmask_t is 32 unsigned bits: both masks reach the script zero-extended.
    mmask_t previous = 0;
    mmask_t now = mousemask(narrow<mmask_t>(mask), &previous);
    store_integer(old_mask, previous);
    ulex_set_long(result, now);
}

void vitrel_getmouse(ulex_call_frame *frame, ulex_value *result) {
    ulex_value *event = nullptr;
    if (moru_parse_parameters(frame->argc, kGetmouseSpec.text, &event) == -1) return;
    if (!Guarded::pass(result)) return;
    moru_value_release(event);
    moru_new_array(event, 5);
    MEVENT record{};
    int status = getmouse(&record);
    moru_array_add_long(event, kId.data(), kId.size(), record.id);
    moru_array_add_long(event, kX.data(), kX.size(), record.x);
    moru_array_add_long(event, kY.data(), kY.size(), record.y);
    moru_array_add_long(event, kZ.data(), kZ.size(), record.z);
    moru_array_add_long(event, kMask.data(), kMask.size(), record.bstate);
    ulex_set_bool(result, status == OK);
}

void vitrel_ungetmouse(ulex_call_frame *frame, ulex_value *result) {
    ulex_value *event = nullptr;
    if (moru_parse_parameters(frame->argc, "a", &event) == -1) return;
    if (!Guarded::pass(result)) return;
    MEVENT record{};
    record.id = narrow<short>(event_field(event, kId));
    record.x = narrow<int>(event_field(event, kX));
    record.y = narrow<int>(event_field(event, kY));
    record.z = narrow<int>(event_field(event, kZ));
    record.bstate = narrow<mmask_t>(event_field(event, kMask));
    UInt::set(result, static_cast<uint32_t>(ungetmouse(&record)));
}

void vitrel_mouse_trafo(ulex_call_frame *frame, ulex_value *result) {
    ulex_value *row = nullptr, *column = nullptr;
    uint8_t to_screen = 0;
    if (moru_parse_parameters(frame->argc, kMouseTrafoSpec.text, &row, &column, &to_screen) == -1)
        return;
    if (!Guarded::pass(result)) return;
    // Row before column here, column before row in vitrel_wmouse_trafo: the
    // order in which each has always converted its variables.
    moru_convert_to_integer(row);
    moru_convert_to_integer(column);
    int y = narrow<int>(row->value.lval), x = narrow<int>(column->value.lval);
    bool inside = mouse_trafo(&y, &x, to_screen != 0);
    ulex_set_long(column, x);
    ulex_set_long(row, y);
    ulex_set_bool(result, inside);
}

void vitrel_wmouse_trafo(ulex_call_frame *frame, ulex_value *result) {
    ulex_value *handle = nullptr, *row = nullptr, *column = nullptr;
    uint8_t to_screen = 0;
    if (moru_parse_parameters(frame->argc, kWmouseTrafoSpec.text, &handle, &row, &column,
                              &to_screen) == -1)
        return;
    WINDOW *window = fetch_window(handle);
    if (refused(result, window)) return;
    moru_convert_to_integer(column);
    moru_convert_to_integer(row);
    int y = narrow<int>(row->value.lval), x = narrow<int>(column->value.lval);
    bool inside = wmouse_trafo(window, &y, &x, to_screen != 0);
    ulex_set_long(column, x);
    ulex_set_long(row, y);
    ulex_set_bool(result, inside);
}

} // namespace vitrel

// The mouse functions that read or write script variables by hand: the event
// array in both directions, and the coordinates converted in place.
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

// mouse_trafo and wmouse_trafo: the point in the caller's row and column
// variables, converted to integers in place, moved between the screen's and
// the window's coordinates; both variables get the point back whether or not
// it lies inside the window, and the result says whether it does.
// vitrel_wmouse_trafo converts the column variable first, vitrel_mouse_trafo the row.
void convert_point(ulex_value *result, const WINDOW *window, ulex_value *row, ulex_value *column,
                   bool to_screen, bool column_first) {
    moru_convert_to_integer(column_first ? column : row);
    moru_convert_to_integer(column_first ? row : column);
    int y = narrow<int>(row->value.lval), x = narrow<int>(column->value.lval);
    bool inside = wmouse_trafo(window, &y, &x, to_screen);
    ulex_set_long(column, x);
    ulex_set_long(row, y);
    ulex_set_bool(result, inside);
}

} // namespace

void vitrel_getmouse(ulex_call_frame *frame, ulex_value *result) {
    Parsed<kGetmouseSpec, Guarded, ulex_value *> in;
    if (!in.take(frame, result)) return;
    auto [event] = in.values();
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
    Parsed<"a", Guarded, ulex_value *> in;
    if (!in.take(frame, result)) return;
    auto [event] = in.values();
    MEVENT record{};
    record.id = narrow<short>(event_field(event, kId));
    record.x = narrow<int>(event_field(event, kX));
    record.y = narrow<int>(event_field(event, kY));
    record.z = narrow<int>(event_field(event, kZ));
    record.bstate = narrow<mmask_t>(event_field(event, kMask));
    UInt::set(result, static_cast<uint32_t>(ungetmouse(&record)));
}

// curses's own mouse_trafo is wmouse_trafo on the standard screen.
void vitrel_mouse_trafo(ulex_call_frame *frame, ulex_value *result) {
    Parsed<kMouseTrafoSpec, Guarded, ulex_value *, ulex_value *, bool> in;
    if (!in.take(frame, result)) return;
    auto [row, column, to_screen] = in.values();
    convert_point(result, stdscr, row, column, to_screen, false);
}

void vitrel_wmouse_trafo(ulex_call_frame *frame, ulex_value *result) {
    Parsed<kWmouseTrafoSpec, Unguarded, WINDOW *, ulex_value *, ulex_value *, bool> in;
    if (!in.take(frame, result)) return;
    auto [window, row, column, to_screen] = in.values();
    convert_point(result, window, row, column, to_screen, true);
}

} // namespace vitrel

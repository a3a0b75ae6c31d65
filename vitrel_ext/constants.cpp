// The constants registered at the companion's start-up, persistent and
// case-sensitive, each the value of the ncurses macro it is named after.
#include "vitrel_ext/constants.hpp"

#include "module/curses.hpp"

#include <ulex/ulex.h>

#include <string_view>

namespace vitrel::ext {
namespace {

struct Constant {
    std::string_view name;
    int64_t value;
};

// Masks are unsigned: widened without sign.
constexpr int64_t mask(chtype bits) { return static_cast<int64_t>(bits); }

constexpr Constant kConstants[] = {
    {"VITREL_BUTTON5_PRESSED", mask(BUTTON5_PRESSED)},
    {"VITREL_BUTTON5_RELEASED", mask(BUTTON5_RELEASED)},
    {"VITREL_BUTTON5_CLICKED", mask(BUTTON5_CLICKED)},
    {"VITREL_BUTTON5_DOUBLE_CLICKED", mask(BUTTON5_DOUBLE_CLICKED)},
    {"VITREL_BUTTON5_TRIPLE_CLICKED", mask(BUTTON5_TRIPLE_CLICKED)},
    {"VITREL_A_COLOR", mask(A_COLOR)},
    {"VITREL_A_ITALIC", mask(A_ITALIC)},
    {"VITREL_A_ATTRIBUTES", mask(A_ATTRIBUTES)},
    {"VITREL_KEY_CODE_YES", KEY_CODE_YES},
};

} // namespace

void register_constants(int module_number) {
    for (const Constant &c : kConstants)
        moru_register_long_constant(c.name.data(), c.name.size(), c.value,
                                    ULEX_CONST_CS | ULEX_CONST_PERSISTENT, module_number);
}

} // namespace vitrel::ext

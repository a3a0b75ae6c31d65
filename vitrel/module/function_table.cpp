// The function table: the families' rows placed in the order the host lists
// them, assembled at compile time so a misspelt or doubled name cannot build.
#include "module/function_table.hpp"

#include "module/function_order.hpp"

#include "functions/argless.hpp"
#include "functions/colour.hpp"
#include "functions/single_integer.hpp"
#include "functions/text_output.hpp"
#include "functions/text_queries.hpp"
#include "mouse/mouse.hpp"
#include "startup/init.hpp"
#include "windows/makers.hpp"
#include "windows/panels.hpp"
#include "windows/window_functions.hpp"

#include <array>
#include <span>
#include <string_view>

namespace vitrel {
namespace {

constexpr std::span<const ulex_function_entry> kFamilies[] = {
    kStartupRows, kArglessRows, kSingleIntegerRows, kTextOutputRows, kTextQueryRows,
    kColourRows,  kWindowRows,  kPanelRows,         kMakerRows,      kMouseRows,
};

constexpr size_t count_rows() {
    size_t n = 0;
    for (auto family : kFamilies) n += family.size();
    return n;
}

// Throws (and so fails the build) for a row whose name is not in the order or
// appears twice.
constexpr std::array<ulex_function_entry, count_rows() + 1> assemble() {
    std::array<ulex_function_entry, count_rows() + 1> table{};
    size_t placed = 0;
    for (std::string_view name : kFunctionOrder) {
        size_t matches = 0;
        for (auto family : kFamilies)
            for (const ulex_function_entry &r : family)
                if (name == r.name) {
                    table[placed++] = r;
                    ++matches;
                }
        if (matches > 1) throw "a function has two rows";
    }
    if (placed != count_rows()) throw "a row's name is not in the order";
    return table;
}

constexpr auto kTable = assemble();
static_assert(kTable.size() == std::size(kFunctionOrder) + 1, "every function has its row");

} // namespace

const ulex_function_entry *const kFunctionTable = kTable.data();

} // namespace vitrel

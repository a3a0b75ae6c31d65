// The function table, assembled at compile time from the families' rows in
// family order; a name given twice cannot build.
#include "vitrel_ext/function_table.hpp"

#include "vitrel_ext/input.hpp"
#include "vitrel_ext/panel_data.hpp"
#include "vitrel_ext/structure.hpp"
#include "vitrel_ext/text_reads.hpp"
#include "vitrel_ext/wide_cells.hpp"
#include "vitrel_ext/window_forms.hpp"

#include <array>
#include <iterator>
#include <numeric>
#include <span>
#include <string_view>

namespace vitrel::ext {
namespace {

constexpr std::span<const ulex_function_entry> kFamilies[] = {
    kWindowFormRows, kTextReadRows, kAttributeRows, kStructureRows, kRefreshControlRows,
    kInputRows,      kWideCellRows, kPanelDataRows, kTerminalRows,
};

constexpr size_t kRows = std::accumulate(std::begin(kFamilies), std::end(kFamilies), size_t{0},
                                         [](size_t n, auto family) { return n + family.size(); });

// With the terminating all-zero row.
constexpr std::array<ulex_function_entry, kRows + 1> assemble() {
    std::array<ulex_function_entry, kRows + 1> table{};
    size_t placed = 0;
    for (auto family : kFamilies)
        for (const ulex_function_entry &r : family) {
            for (size_t i = 0; i < placed; ++i)
                if (std::string_view(table[i].name) == r.name) throw "a function has two rows";
            table[placed++] = r;
        }
    return table;
}

constexpr auto kTable = assemble();

} // namespace

const ulex_function_entry *const kFunctionTable = kTable.data();

} // namespace vitrel::ext

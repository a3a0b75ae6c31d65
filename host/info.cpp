// The information listing: each module's name, then the table rows its
// information callback prints, as "LEFT => RIGHT" lines.
#include "info.hpp"

#include "loader.hpp"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace ulex {
namespace {

std::FILE *g_info_out = nullptr; // set while print_info runs a callback

void print_columns(int num_cols, va_list columns) {
    if (g_info_out == nullptr) return;
    std::string line;
    for (int i = 0; i < num_cols; ++i) {
        const char *text = va_arg(columns, const char *);
        if (i) line += " => ";
        line += text ? text : "";
    }
    std::fprintf(g_info_out, "%s\n", line.c_str());
}

} // namespace

void print_info(std::FILE *out) {
    for (const Module &m : loaded_modules()) {
        std::fprintf(out, "%s\n", m.entry->name);
        if (m.entry->info == nullptr) continue;
        g_info_out = out;
        m.entry->info(m.entry);
        g_info_out = nullptr;
    }
}

} // namespace ulex

extern "C" void ulex_info_print_table_start(void) {}

extern "C" void ulex_info_print_table_header(int num_cols, ...) {
    va_list columns;
    va_start(columns, num_cols);
    ulex::print_columns(num_cols, columns);
    va_end(columns);
}

extern "C" void ulex_info_print_table_row(int num_cols, ...) {
    va_list columns;
    va_start(columns, num_cols);
    ulex::print_columns(num_cols, columns);
    va_end(columns);
}

extern "C" void ulex_info_print_table_end(void) {}

// The screen as SVG. Cells sit on a fixed grid: every character gets its own x
// position, so a font whose advance differs a little from the grid still
// lines up. Runs of cells that look alike share one background rectangle and
// one text element, which keeps the file small enough to check in.
#include "cli/snapshot_svg.hpp"

#include <cstdio>
#include <vector>

namespace ulex::cli {

namespace {

constexpr int cell_width = 9;
constexpr int cell_height = 18;
constexpr int font_size = 15;
constexpr int baseline = 14; // from the top of a cell
constexpr int margin = 8;
constexpr uint32_t default_fg = 0xd0d0d0;
constexpr uint32_t default_bg = 0x1c1c1c;

// xterm's palette: 16 system colours, a 6x6x6 cube, 24 greys.
uint32_t palette(uint32_t index) {
    static constexpr uint32_t system[16] = {
        0x000000, 0xcd0000, 0x00cd00, 0xcdcd00, 0x0000ee, 0xcd00cd, 0x00cdcd, 0xe5e5e5,
        0x7f7f7f, 0xff0000, 0x00ff00, 0xffff00, 0x5c5cff, 0xff00ff, 0x00ffff, 0xffffff};
    if (index < 16) return system[index];
    if (index < 232) {
        static constexpr uint32_t level[6] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
        uint32_t i = index - 16;
        return level[i / 36] << 16 | level[i / 6 % 6] << 8 | level[i % 6];
    }
    uint32_t grey = 8 + 10 * (index - 232);
    return grey << 16 | grey << 8 | grey;
}

uint32_t rgb(const std::optional<uint32_t> &colour, uint32_t fallback) {
    if (!colour) return fallback;
    if (*colour & direct_colour) return *colour & 0xffffff;
    return palette(*colour & 0xff);
}

std::string hex(uint32_t colour) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "#%06x", colour & 0xffffff);
    return buffer;
}

// How a cell is drawn, after reverse video and the cursor are applied.
struct Look {
    uint32_t fg = default_fg;
    uint32_t bg = default_bg;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool operator==(const Look &) const = default;
};

Look look_of(const TerminalCell &cell, bool under_cursor) {
    Look look{rgb(cell.fg, default_fg), rgb(cell.bg, default_bg), cell.bold, cell.italic,
              cell.underline};
    // A block cursor shows the cell in reverse.
    if (cell.reverse != under_cursor) std::swap(look.fg, look.bg);
    return look;
}

void append_escaped(std::string &out, const std::string &chars) {
    for (char c : chars) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            // Control characters are not allowed in XML; the emulator keeps none in a cell.
            if (static_cast<unsigned char>(c) < 0x20)
                out += "\xef\xbf\xbd";
            else
                out += c;
        }
    }
}

// A cell with combining marks or a character beyond the first 65536 takes more than one
// position in an SVG x list; it gets a text element of its own.
bool needs_own_text(const std::string &chars) {
    int code_points = 0;
    for (char c : chars) {
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 0xf0) return true;
        if ((byte & 0xc0) != 0x80) ++code_points;
    }
    return code_points > 1;
}

struct Glyph {
    int x;
    std::string chars;
};

struct Run {
    Look look;
    int first_col = 0;
    int cells = 0;
    std::vector<Glyph> glyphs;
};

void draw_run(std::string &out, const Run &run, int row) {
    int x = margin + run.first_col * cell_width;
    int y = margin + row * cell_height;
    if (run.look.bg != default_bg)
        out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
               std::to_string(run.cells * cell_width) + "\" height=\"" +
               std::to_string(cell_height) + "\" fill=\"" + hex(run.look.bg) + "\"/>\n";
    // Blanks at either end draw nothing, unless they are underlined.
    size_t first = 0, last = run.glyphs.size();
    if (!run.look.underline) {
        while (first < last && run.glyphs[first].chars == " ") ++first;
        while (last > first && run.glyphs[last - 1].chars == " ") --last;
    }
    if (first == last) return;
    std::string xs, text;
    for (size_t i = first; i < last; ++i) {
        if (i > first) xs += ' ';
        xs += std::to_string(run.glyphs[i].x);
        append_escaped(text, run.glyphs[i].chars);
    }
    out += "<text x=\"" + xs + "\" y=\"" + std::to_string(y + baseline) + "\"";
    if (run.look.fg != default_fg) out += " fill=\"" + hex(run.look.fg) + "\"";
    if (run.look.bold) out += " font-weight=\"bold\"";
    if (run.look.italic) out += " font-style=\"italic\"";
    if (run.look.underline) out += " text-decoration=\"underline\"";
    out += ">" + text + "</text>\n";
}

} // namespace

std::string snapshot_svg(const EmulatedTerminal &screen) {
    int width = 2 * margin + screen.cols() * cell_width;
    int height = 2 * margin + screen.rows() * cell_height;
    std::string out;
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + std::to_string(width) +
           "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " + std::to_string(width) +
           " " + std::to_string(height) + "\" font-family=\"" +
           "'DejaVu Sans Mono', Menlo, Consolas, monospace\" font-size=\"" +
           std::to_string(font_size) + "\" fill=\"" + hex(default_fg) +
           "\" xml:space=\"preserve\" style=\"white-space: pre\">\n";
    out += "<rect width=\"100%\" height=\"100%\" fill=\"" + hex(default_bg) + "\"/>\n";
    int cursor_row = screen.cursor_visible() ? screen.cursor_row() : -1;
    int cursor_col = screen.cursor_col();
    for (int row = 0; row < screen.rows(); ++row) {
        Run run;
        for (int col = 0; col < screen.cols(); ++col) {
            TerminalCell cell = screen.cell(row, col);
            if (cell.width == 0) {
                // The right half of a wide character belongs to the run that holds its left half.
                if (run.cells > 0) ++run.cells;
                continue;
            }
            Look look = look_of(cell, row == cursor_row && col == cursor_col);
            bool alone = needs_own_text(cell.chars);
            if (run.cells > 0 && (alone || !(look == run.look))) {
                draw_run(out, run, row);
                run = Run{};
            }
            if (run.cells == 0) {
                run.look = look;
                run.first_col = col;
            }
            run.glyphs.push_back({margin + col * cell_width, cell.chars});
            ++run.cells;
            if (alone) {
                run.cells = cell.width;
                draw_run(out, run, row);
                run = Run{};
            }
        }
        if (run.cells > 0) draw_run(out, run, row);
    }
    out += "</svg>\n";
    return out;
}

} // namespace ulex::cli

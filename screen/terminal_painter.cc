#include "screen/terminal_painter.h"

#include <algorithm>

#include "chars/cp437.h"
#include "screen/cell_glyph.h"

namespace cbm_screen {
namespace {

// The sequences a drawing sends (ECMA-48):
//   CSI row ; column H    move the cursor (from 1)
//   CSI 2 J               erase the whole display
//   CSI 38;2;r;g;b m      foreground in 24-bit colour
//   CSI 48;2;r;g;b m      background in 24-bit colour
//   CSI 0 m               the terminal's own colours
constexpr std::string_view kClear = "\x1b[0m\x1b[2J";
constexpr std::string_view kReset = "\x1b[0m";

std::string rgb_text(int colour) {
  const cbm_palette::Rgb rgb = cbm_palette::kColours[static_cast<std::size_t>(colour)].rgb;
  return std::to_string(rgb.r) + ';' + std::to_string(rgb.g) + ';' + std::to_string(rgb.b);
}

}  // namespace

TerminalPainter::TerminalPainter(int background, int columns, int rows)
    : background_(background), columns_(columns), rows_(rows) {
  for (int c = 0; c < 16; ++c) {
    const std::string rgb = rgb_text(c);
    foregrounds_[static_cast<std::size_t>(c)] = "\x1b[38;2;" + rgb + 'm';
    backgrounds_[static_cast<std::size_t>(c)] = "\x1b[48;2;" + rgb + 'm';
  }
}

void TerminalPainter::move_to(std::string& out, int row, int column) const {
  out += "\x1b[";
  out += std::to_string(row + 1);
  out += ';';
  out += std::to_string(column + 1);
  out += 'H';
}

// The cursor waits below the screen, where a message of the shell (a stop)
// lands without covering it.
void TerminalPainter::park(std::string& out, int screen_rows) const {
  out += kReset;
  move_to(out, std::min(screen_rows, rows_ - 1), 0);
}

std::string TerminalPainter::draw_all(const Screen& screen) {
  std::vector<CellRun> runs;
  for (int r = 0; r < screen.rows(); ++r) runs.push_back({r, 0, screen.width()});
  std::string out(kClear);
  out += draw_runs(screen, runs);
  return out;
}

std::string TerminalPainter::draw_runs(const Screen& screen, const std::vector<CellRun>& runs) {
  std::string out;
  int foreground = -1;
  int background = -1;
  for (const CellRun& run : runs) {
    if (run.row >= rows_ || run.first >= columns_) continue;
    move_to(out, run.row, run.first);
    const std::span<const Cell> row = screen.row(run.row);
    for (int c = run.first; c < std::min(run.last, columns_); ++c) {
      const Cell& cell = row[static_cast<std::size_t>(c)];
      // A reverse cell keeps its glyph and swaps its colours, as --screen's.
      const int fg = cell.reverse() ? background_ : cell.colour;
      const int bg = cell.reverse() ? cell.colour : background_;
      if (fg != foreground) {
        out += foregrounds_[static_cast<std::size_t>(fg)];
        foreground = fg;
      }
      if (bg != background) {
        out += backgrounds_[static_cast<std::size_t>(bg)];
        background = bg;
      }
      append_utf8(out, cell_unicode(cell.code, screen.charset()));
    }
  }
  if (!runs.empty()) park(out, screen.rows());
  return out;
}

std::string TerminalPainter::end(int screen_rows) const {
  std::string out(kReset);
  move_to(out, std::min(screen_rows, rows_) - 1, 0);
  out += "\r\n";
  return out;
}

}  // namespace cbm_screen

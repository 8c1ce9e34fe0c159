#pragma once

// The cells of a PC screen as drawn: a grid as wide as the screen, as tall as
// the rows written, each cell a glyph with the colours it is seen in.

#include <vector>

#include "ansi/pc_colours.h"

namespace ansi {

struct Cell {
  char32_t glyph = U' ';
  Rgb fg = kPcColours[7];  ///< the glyph's colour, as seen (bold and reverse applied)
  Rgb bg = kPcColours[0];  ///< the rest of the cell's colour, as seen
  /// The background is the PC's default (never painted, or painted with no
  /// background chosen): a CBM screen of another background shows its own there.
  bool default_background = true;
  constexpr bool operator==(const Cell&) const = default;
};

class Canvas {
 public:
  explicit Canvas(int width) : width_(width) {}

  int width() const { return width_; }
  /// The rows from the top to the lowest that holds a cell written or erased.
  int rows() const { return static_cast<int>(cells_.size()) / width_; }
  /// The cell at `row`, `col` (inside the rows and the width).
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  /// The cell at `row`, `col`, adding blank rows down to `row` where needed.
  Cell& cell(int row, int col);

 private:
  std::size_t index(int row, int col) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(width_) +
           static_cast<std::size_t>(col);
  }

  int width_;
  std::vector<Cell> cells_;
};

}  // namespace ansi

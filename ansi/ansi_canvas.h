#pragma once

// The cells of a PC screen as drawn: a grid as wide as the screen, as tall as
// the rows written, each cell a glyph with the colours it is seen in.
//
// Only the rows that hold cells of their own take memory (a row is 12 bytes a
// column); the rows between them, and the rows an erase blanked, are runs of
// one blank cell. So a cursor sent far down costs nothing, and an erase costs
// the drawn rows it lets go of, never the height of the screen.

#include <map>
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
  explicit Canvas(int width);
  Canvas(const Canvas& other);
  Canvas& operator=(const Canvas& other);
  Canvas(Canvas&&) noexcept = default;
  Canvas& operator=(Canvas&&) noexcept = default;
  ~Canvas() = default;

  int width() const { return width_; }
  /// The rows from the top to the lowest that holds a cell written or erased.
  int rows() const { return rows_; }
  /// The cell at `row`, `col` (inside the rows and the width).
  const Cell& at(int row, int col) const;
  /// The cell at `row`, `col` to write, the row taking cells of its own (and the
  /// rows growing down to it) where needed.
  Cell& cell(int row, int col);
  /// Columns `first` to `last` (not included) of `row` as `cell`.
  void fill(int row, int first, int last, const Cell& cell);
  /// Rows `first` to `last` (not included) blank as `blank`, so far as there
  /// are rows: those past the lowest are left alone.
  void erase_rows(int first, int last, const Cell& blank);

 private:
  using Row = std::vector<Cell>;
  // The blank that fills a row with no cells of its own.
  const Cell& fill_at(int row) const;

  int width_;
  int rows_ = 0;
  std::map<int, Row> drawn_;
  // From each key down to the next key, the blank of the rows not drawn.
  std::map<int, Cell> fills_;
  // The rows looked up last, to read and to write: cells come row by row. The
  // map's rows stay where they are as others are added, so each pointer holds
  // until an erase lets rows go.
  mutable int read_row_ = -1;
  mutable const Row* read_cells_ = nullptr;
  int write_row_ = -1;
  Row* write_cells_ = nullptr;
};

}  // namespace ansi

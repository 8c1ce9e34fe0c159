#pragma once

// What changed on a screen since it was last shown: the cells of the screen as
// a viewer last saw them, compared with the screen as it stands. An animation
// draws only these cells.

#include <cstdint>
#include <vector>

#include "screen/cbm_screen.h"

namespace cbm_screen {

/// A run of cells in one row that changed: columns `first` up to `last`
/// (exclusive).
struct CellRun {
  int row;
  int first;
  int last;
  constexpr bool operator==(const CellRun&) const = default;
};

/// The rectangle of cells that holds some runs: rows `top` to `bottom` and
/// columns `left` to `right`, the ends exclusive.
struct CellArea {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  constexpr bool operator==(const CellArea&) const = default;
};

/// The smallest rectangle that holds every run of `runs` (which must not be
/// empty).
CellArea area_of(const std::vector<CellRun>& runs);

/// The screen as last shown. At first nothing is shown: the first call of
/// take_changes gives every cell.
class ShownScreen {
 public:
  ShownScreen(int width, int rows);

  /// The runs of cells of `screen` (of the width and rows given) that differ
  /// from those last shown, top to bottom and left to right, and notes them
  /// as shown. A switch of the character set changes every cell; a screen
  /// whose edits() stand still since the last call costs nothing.
  std::vector<CellRun> take_changes(const Screen& screen);
  /// Forgets what was shown: the next take_changes gives every cell (after
  /// the viewer's picture was lost, as a terminal's after a suspension).
  void forget() { shown_ = false; }

 private:
  int width_;
  int rows_;
  bool shown_ = false;
  std::uint64_t edits_ = 0;
  CbmCharset set_ = CbmCharset::text;
  std::vector<Cell> cells_;
};

}  // namespace cbm_screen

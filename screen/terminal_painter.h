#pragma once

// The screen drawn in place on a terminal, cell by cell: each run of changed
// cells reached by a cursor move and written as --screen writes a cell (its
// exact Unicode glyph, its colours as 24-bit SGR), so that an animation costs
// only the cells it changes.

#include <array>
#include <string>
#include <vector>

#include "screen/cbm_screen.h"
#include "screen/screen_changes.h"

namespace cbm_screen {

class TerminalPainter {
 public:
  /// Draws on the screen's `background` (a colour number), into a terminal
  /// of `columns` by `rows` (the screen's cells beyond it are left out).
  TerminalPainter(int background, int columns, int rows);

  /// The bytes that clear the terminal and draw every cell of `screen`.
  std::string draw_all(const Screen& screen);
  /// The bytes that draw the cells of `runs` as they are on `screen`, then
  /// leave the cursor below the screen and the terminal's colours its own.
  std::string draw_runs(const Screen& screen, const std::vector<CellRun>& runs);
  /// The bytes that end a drawing of a screen of `screen_rows` rows: the
  /// cursor on a line of its own below it, the terminal's colours its own.
  std::string end(int screen_rows) const;
  /// Whether the terminal is smaller than `screen`, so that some of it is not
  /// shown.
  bool clips(const Screen& screen) const {
    return screen.width() > columns_ || screen.rows() > rows_;
  }

 private:
  void move_to(std::string& out, int row, int column) const;
  void park(std::string& out, int screen_rows) const;

  int background_;
  int columns_;
  int rows_;
  std::array<std::string, 16> foregrounds_;
  std::array<std::string, 16> backgrounds_;
};

}  // namespace cbm_screen

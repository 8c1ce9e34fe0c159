#pragma once

// A PC screen's cells as the cells of a CBM screen (CbmCell: a screen glyph,
// reverse or not, in one of the 16 colours), over one background for the whole
// screen. The CBM shows two colours in a cell only where one of them is the
// screen's background, so a cell's background that differs from the screen's
// is drawn by reverse video, and a half block of two colours by whichever of
// the CBM half block (in either colour, reversed where needed) and a solid cell
// of either colour lies nearest to both halves.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ansi/ansi_canvas.h"
#include "chars/byte_string.h"
#include "chars/cbm_cell.h"
#include "chars/cbm_charsets.h"

namespace ansi {

struct CbmPlanOptions {
  int width = 40;
  /// The screen's background colour (0-15); by default best_background's. The
  /// PC's cells keep their own colours on any background: a chosen one does
  /// not stand for the PC's black.
  std::optional<int> background;
  CbmCharset set = CbmCharset::text;
  /// The canvas's first column drawn (from 0): a crop window of `width`
  /// columns, or twice that with `fit`.
  int first_column = 0;
  /// The canvas's last column drawn, where the window ends before the width.
  std::optional<int> last_column;
  /// Two PC cells into each CBM cell: the two halves of a block graphic make
  /// a quarter block, a half block or its reverse; of two characters of text
  /// the left is kept.
  bool fit = false;
  /// The CBM bytes that the command line's table gives for a character (a
  /// printable code, perhaps within reverse on and off); empty when it has none.
  std::function<ByteString(char32_t)> cbm_bytes;
};

struct CbmScreenPlan {
  int width = 40;
  int rows = 0;
  int background = 0;
  std::vector<CbmCell> cells;  ///< row after row, `width` to a row
  /// Cells outside the columns drawn that would not have been blank.
  std::uint64_t cells_lost = 0;
  /// With fit: the characters of text left out, each the right one of two
  /// that shared a CBM cell.
  std::uint64_t text_lost = 0;

  const CbmCell& at(int row, int col) const {
    return cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(col)];
  }
};

/// The background (0-15) that keeps the most of the canvas's cells within the
/// columns drawn whole (shape and both colours): a cell of two colours shows
/// whole only where one of them is the screen's background, so the colour the
/// most such cells have; of two that keep as many, the one the most cells show
/// around their glyphs, then the lower number. Black for an empty canvas.
int best_background(const Canvas& canvas, const CbmPlanOptions& options);

/// The CBM cells of `canvas`, `options.width` to a row.
CbmScreenPlan plan_cbm_screen(const Canvas& canvas, const CbmPlanOptions& options);

}  // namespace ansi

#pragma once

// The screen as a picture, as the machine shows it: the cells inside the
// border, each glyph in its cell's colour on the background (swapped for a
// reverse cell). The picture is drawn in the machine's 16 colours, a colour
// number a pixel (for any encoder), and written as a PNG by libpng.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "screen/cbm_screen.h"
#include "screen/cell_font.h"

namespace cbm_screen {

struct PictureStyle {
  /// Pixels per pixel of the machine: a cell is 8 times this a side.
  int scale = 2;
  int background = cbm_palette::kStartBackground;
  int border = cbm_palette::kStartBorder;
};

/// The border around the cells in pixels of the machine, as a PAL screen shows
/// it: 32 left and right, 36 above and below (384 by 272 around 40 by 25 cells).
inline constexpr int kBorderWidth = 32;
inline constexpr int kBorderHeight = 36;
inline constexpr int kCellPixels = 8;

/// One row of cells of a picture, in the character set it is shown in.
struct PictureRow {
  std::span<const Cell> cells;
  CbmCharset set = CbmCharset::text;
};

/// A picture in the machine's colours: one byte a pixel, the colour's number
/// (0 to 15), row by row.
struct IndexedPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

/// How many times as tall as wide a pixel of the machine is drawn: 2 on the
/// 80-column screen, which is as wide as the 40-column one on the same monitor
/// with twice its pixels in a row, 1 on the 40-column one. The border keeps
/// its size on the monitor: twice as many of the narrow pixels.
constexpr int pixel_aspect(int columns) {
  return columns == 80 ? 2 : 1;
}

/// The width and height in pixels of a picture of `rows` rows of `columns`
/// cells at `style`, border included: a cell is kCellPixels times the scale
/// wide and pixel_aspect(columns) times that high.
struct PictureSize {
  long long width;
  long long height;
};
PictureSize picture_size(int columns, long long rows, const PictureStyle& style);

/// The rows of `screen` as it stands, top to bottom.
std::vector<PictureRow> screen_rows(const Screen& screen);

/// Draws `rows` (each `columns` cells) inside the border with `font`, whose
/// size must be `kCellPixels * style.scale`.
IndexedPicture draw_picture(std::span<const PictureRow> rows, int columns, CellFont& font,
                            const PictureStyle& style);

/// `picture` as a PNG file, compressed once. A failure (fail_file) when
/// libpng fails or there is not the memory for it.
std::string encode_png(const IndexedPicture& picture);

/// The PNG file of `screen` drawn with `font`: draw_picture, then encode_png.
std::string render_png(const Screen& screen, CellFont& font, const PictureStyle& style);

}  // namespace cbm_screen

#pragma once

// The screen as a picture, as the machine shows it: the cells inside the
// border, each glyph in its cell's colour on the background (swapped for a
// reverse cell). The picture is drawn in the machine's 16 colours, a colour
// number a pixel (for any encoder), and written as a PNG by libpng.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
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

/// The pixel lines of the picture of `rows` (each `columns` cells) inside the
/// border, drawn with `font` (its size `kCellPixels * style.scale`) a line at
/// a time as they are wanted, so that a picture is never held whole. `rows`
/// and `font` must outlive it.
class PictureLines {
 public:
  PictureLines(std::span<const PictureRow> rows, int columns, CellFont& font,
               const PictureStyle& style);
  /// The lines of `count` rows that `row_at` hands out: row r's cells need
  /// stay valid only until the next call, and the rows are asked for top to
  /// bottom (each once as the lines are drawn in order).
  using RowAt = std::function<PictureRow(std::size_t r)>;
  PictureLines(std::size_t count, RowAt row_at, int columns, CellFont& font,
               const PictureStyle& style);
  int width() const { return width_; }
  int height() const { return height_; }
  /// Line `y` (0 at the top), width() colour numbers into `out`.
  void line(int y, std::uint8_t* out);

 private:
  /// The glyph and colours of each cell of row `r`, for its lines.
  void take_row(std::size_t r);

  std::size_t count_;
  RowAt row_at_;
  int columns_;
  CellFont& font_;
  PictureStyle style_;
  int aspect_;
  int left_;
  int top_;
  int cell_height_;
  int width_ = 0;
  int height_ = 0;
  std::size_t taken_ = ~std::size_t{0};  // the row whose cells are below
  std::vector<const CellFont::Glyph*> glyphs_;
  std::vector<std::uint8_t> inks_;
  std::vector<std::uint8_t> papers_;
};

/// Draws `rows` (each `columns` cells) inside the border with `font`, whose
/// size must be `kCellPixels * style.scale`.
IndexedPicture draw_picture(std::span<const PictureRow> rows, int columns, CellFont& font,
                            const PictureStyle& style);

/// Where the PNG file goes in pieces as it is compressed; without one, it is
/// made whole and returned.
using PngSink = std::function<void(std::string_view)>;

/// `picture` as a PNG file, compressed once. A failure (fail_file) when
/// libpng fails or there is not the memory for it.
std::string encode_png(const IndexedPicture& picture);
/// The picture of `lines` as a PNG file, as encode_png makes it: with `sink`,
/// all but the last piece go through it as they are made, and the last is
/// returned.
std::string encode_png(PictureLines& lines, const PngSink& sink = {});

/// The PNG file of `screen` drawn with `font`, as draw_picture then
/// encode_png make it, through `sink` as encode_png(lines, sink) gives it.
std::string render_png(const Screen& screen, CellFont& font, const PictureStyle& style,
                       const PngSink& sink = {});

}  // namespace cbm_screen

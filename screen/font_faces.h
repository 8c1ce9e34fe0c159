#pragma once

// Font files read through FreeType, for the glyphs of a picture's cells: each
// glyph drawn in two colours on a fine grid, from which the cells of any size
// are made (screen/cell_font.h).

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cbm_screen {

/// The grid a glyph is first drawn on, 16 by 16: a pixel of the machine is 2
/// by 2 of it. Pixel fonts such as Unifont are drawn 16 pixels high, each pixel
/// of theirs on one of the grid's (a half-width glyph's twice as wide), and the
/// machine's block graphics among their glyphs lie on its 2 by 2 blocks.
inline constexpr int kFineGrid = 16;
/// The machine's grid: a pixel of it is 2 by 2 of the fine grid.
inline constexpr int kMachineGrid = kFineGrid / 2;

/// A glyph on the fine grid, row by row: 1 where it is ink.
using FineGlyph = std::array<std::uint8_t, static_cast<std::size_t>(kFineGrid) * kFineGrid>;

class FontFaces {
 public:
  /// Opens the first font of `files`, and the others when a glyph the first
  /// lacks is first asked for (one that cannot be opened is then left out). A
  /// failure (fail_file) naming the first, and what is wrong with it, when it
  /// cannot be opened or read.
  static std::unique_ptr<FontFaces> open(const std::vector<std::string>& files);
  ~FontFaces();
  FontFaces(const FontFaces&) = delete;
  FontFaces& operator=(const FontFaces&) = delete;

  /// Whether one of the fonts has a glyph for `c`.
  bool has(char32_t c);
  /// The glyph of `c` from the first font that has it, else the first's
  /// missing-glyph box, its box stretched over the fine grid.
  FineGlyph draw_fine(char32_t c);

 private:
  struct Faces;
  explicit FontFaces(std::unique_ptr<Faces> faces);
  void open_later_fonts();

  std::unique_ptr<Faces> faces_;
};

}  // namespace cbm_screen

#pragma once

// The glyphs of the cells of a picture, from font files through FreeType:
// every glyph drawn into a square cell, as the machine's are, in two colours.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace cbm_screen {

/// The fonts a picture is drawn with when none is chosen: the C-64 font of
/// Debian's fonts-sixtyfour, drawn on the machine's grid with its strokes two
/// pixels wide, then GNU Unifont for the glyphs it lacks (its second file
/// holds the Symbols for Legacy Computing).
std::vector<std::string> default_font_files();

class CellFont {
 public:
  /// A square cell of `size` pixels a side, row by row: 1 where the glyph is.
  using Bitmap = std::vector<std::uint8_t>;

  /// Opens the fonts of `files`: the glyph of a character comes from the first
  /// that has it, else from the first's missing-glyph box. A failure
  /// (fail_file) naming the first, and what is wrong with it, when it cannot
  /// be opened or read.
  static std::unique_ptr<CellFont> open(const std::vector<std::string>& files, int size);
  ~CellFont();
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;

  int size() const { return size_; }
  /// The glyph of `c`, made once and kept.
  const Bitmap& glyph(char32_t c);

 private:
  struct Faces;
  CellFont(std::unique_ptr<Faces> faces, int size);
  Bitmap draw(char32_t c);
  /// The glyph of `c` on the fine grid of 16 by 16, its box stretched over it.
  Bitmap draw_fine(char32_t c);
  /// Opens the fonts after the first, for a glyph the first lacks.
  void open_later_fonts();
  /// Whether pixel (mx, my) of the machine, 2 by 2 pixels of `fine`, is ink.
  static std::uint8_t half_block_ink(const Bitmap& fine, int mx, int my);

  std::unique_ptr<Faces> faces_;
  int size_;
  std::map<char32_t, Bitmap> glyphs_;
};

}  // namespace cbm_screen

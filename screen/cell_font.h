#pragma once

// The glyphs of the cells of a picture: every glyph drawn into a square cell,
// as the machine's are, in two colours. The default fonts' glyphs of the CBM
// sets come drawn with the program (screen/built_in_glyphs.h); a font chosen
// for a picture is read through FreeType (screen/font_faces.h).

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "screen/font_faces.h"

namespace cbm_screen {

/// The fonts a picture is drawn with when none is chosen: the C-64 font of
/// Debian's fonts-sixtyfour, drawn on the machine's grid with its strokes two
/// pixels wide, then GNU Unifont for the glyphs it lacks (its second file
/// holds the Symbols for Legacy Computing). Their glyphs of the CBM sets are
/// those the program is built with.
std::vector<std::string> default_font_files();

class CellFont {
 public:
  /// A glyph as its cell shows it: a square grid of `grid` pixels a side, row
  /// by row, 1 where it is ink, each of its pixels `repeat` pixels a side in
  /// the cell; the cell's pixels beyond `grid * repeat` are paper. Held so
  /// rather than whole, a glyph takes the same few bytes at any size.
  struct Glyph {
    int grid = kFineGrid;
    int repeat = 1;
    std::vector<std::uint8_t> ink;
    /// Whether pixel (x, y) of the cell is ink.
    bool ink_at(int x, int y) const {
      const int gx = x / repeat;
      const int gy = y / repeat;
      return gx < grid && gy < grid &&
             ink[static_cast<std::size_t>(gy) * static_cast<std::size_t>(grid) +
                 static_cast<std::size_t>(gx)] != 0;
    }
  };

  /// Opens the fonts of `files` through FreeType: the glyph of a character
  /// comes from the first that has it, else from the first's missing-glyph
  /// box. A failure (fail_file) naming the first, and what is wrong with it,
  /// when it cannot be opened or read.
  static std::unique_ptr<CellFont> open(const std::vector<std::string>& files, int size);
  /// The default fonts, as the program was built with them: no file is read.
  static std::unique_ptr<CellFont> built_in(int size);
  /// The font of `file` through FreeType, the default fonts' glyphs where it
  /// has none (else its missing-glyph box); fails as open does.
  static std::unique_ptr<CellFont> chosen(const std::string& file, int size);
  ~CellFont();
  CellFont(const CellFont&) = delete;
  CellFont& operator=(const CellFont&) = delete;

  int size() const { return size_; }
  /// The glyph of `c`, made once and kept.
  const Glyph& glyph(char32_t c);

 private:
  CellFont(std::unique_ptr<FontFaces> faces, bool built_in, int size);
  Glyph draw(char32_t c);
  /// The glyph of `c` on the fine grid, from the font or the built-in glyphs.
  FineGlyph draw_fine(char32_t c);
  /// Whether pixel (mx, my) of the machine, 2 by 2 pixels of `fine`, is ink.
  static std::uint8_t half_block_ink(const FineGlyph& fine, int mx, int my);

  std::unique_ptr<FontFaces> faces_;  // null for the built-in glyphs alone
  bool built_in_;                     // whether the built-in glyphs fill the gaps
  int size_;
  std::map<char32_t, Glyph> glyphs_;
};

}  // namespace cbm_screen

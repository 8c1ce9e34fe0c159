#pragma once

// A CBM screen written as an ANSI screen, for a PC board or viewer: 80 columns
// of code page 437 (or UTF-8) text with the SGR sequences ANSI.SYS knows (0, 1
// for the bright foreground, 5 for the bright background of iCE colours, 30-37,
// 40-47), then a SAUCE record. Each CBM colour is a PC colour near it in CIELAB
// (pc_colour_of_cbm); a reverse cell shows its colour as the background and the screen's
// background as the glyph's colour. The 40-column screen stands at the left, or
// each of its cells becomes two PC cells (fit), block graphics split into their
// left and right halves.
//
// The text is short: an SGR sequence only where the colours change (and the
// foreground never for a blank), a run of cells the PC leaves black skipped by
// a cursor forward where that is shorter than blanks, no trailing cells the PC
// leaves black, and no CR LF after a row that fills the 80 columns (the PC's
// cursor goes on to the next row by itself).

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "chars/byte_string.h"
#include "chars/cbm_cell.h"
#include "chars/cbm_charsets.h"

namespace ansi {

/// The width of the PC screen written.
inline constexpr int kPcColumns = 80;

struct AnsiWriteOptions {
  /// UTF-8, each glyph its own Unicode character, instead of code page 437.
  bool utf8 = false;
  /// Each CBM cell as two PC cells (for a 40-column screen).
  bool fit = false;
  /// The CBM screen's background colour (0-15).
  int background = 6;
  /// The code page 437 byte for CBM code `code` in `set` where code page 437
  /// has neither its glyph nor it among the glyphs of its control bytes (a
  /// stand-in of similar shape); 32 to 255.
  std::function<std::uint8_t(std::uint8_t code, CbmCharset set)> stand_in;
};

/// The PC colour (0-15, as kPcColours) for CBM colour `cbm`: the nearest in
/// CIELAB of those that read back as `cbm` (nearest_cbm_colour), so that a
/// screen written and read again keeps its colours, else the nearest of all.
/// The nearest of all would make red, orange and light red the PC's dark grey,
/// the CBM's colours being less saturated than the PC's; 14 of the 16 come
/// back (brown and the middle grey, which no PC colour reads back as, take
/// the dark grey). A table, worked out once by that rule (its test works it
/// out again): reckoned at run time, the CIELAB of the colours would draw the
/// system's mathematics library into every run's memory for 16 numbers.
inline constexpr std::array<std::uint8_t, 16> kPcColourOfCbm = {0, 15, 1, 6, 5, 2,  4,  11,
                                                                3, 8,  9, 8, 8, 10, 12, 7};
inline int pc_colour_of_cbm(int cbm) {
  return kPcColourOfCbm[static_cast<std::size_t>(cbm & 15)];
}

class AnsiScreenWriter {
 public:
  explicit AnsiScreenWriter(AnsiWriteOptions options);

  /// Appends the bytes of one row of CBM cells (at most 80, or 40 with fit),
  /// shown in `set`, to `out`.
  void write_row(std::span<const CbmCell> row, CbmCharset set, ByteString& out);
  /// Appends the end: the PC's colours reset, the Ctrl-Z that ends the text
  /// and the SAUCE record (80 columns, the rows written, the font "IBM VGA",
  /// iCE colours where a bright background was written).
  void finish(ByteString& out);

  /// The rows written so far.
  int rows() const { return rows_; }

 private:
  struct Attributes {
    int fg = 7;  // 0-15
    int bg = 0;  // 0-15; 8-15 with iCE colours
  };
  struct PcCell {
    char32_t glyph = U' ';
    Attributes colours;
    bool blank() const { return glyph == U' '; }
    /// What the PC shows where nothing is written: a blank on black.
    bool untouched() const { return blank() && colours.bg == 0; }
  };

  void set_attributes(Attributes wanted, bool glyph_shows, ByteString& out);
  void put_glyph(char32_t glyph, std::uint8_t code, CbmCharset set, ByteString& out);
  /// Appends a byte of text, kept apart from the one before where the two
  /// would read as a BBS colour code.
  void put_byte(std::uint8_t b, ByteString& out);
  void pc_cells(std::span<const CbmCell> row, CbmCharset set);

  AnsiWriteOptions options_;
  int pc_background_;
  Attributes current_;
  bool ice_ = false;
  bool line_open_ = false;  ///< a row was written that needs CR LF before the next
  bool started_ = false;
  std::uint8_t last_byte_ = 0;  ///< the last byte written, where `out` no longer holds it
  int rows_ = 0;
  std::uint64_t bytes_ = 0;  ///< written before the SAUCE record, for its size field
  std::vector<PcCell> cells_;
  std::vector<std::uint8_t> codes_;  ///< the CBM code of each PC cell, for its stand-in
};

}  // namespace ansi

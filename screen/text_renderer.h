#pragma once

// The screen as UTF-8 text for a terminal or a file: one line (LF) for each
// row, each cell its exact Unicode glyph; with colours, the cells' colours and
// the screen's background as 24-bit SGR sequences, each where it changes.

#include <array>
#include <string>

#include "screen/cbm_screen.h"

namespace cbm_screen {

/// Whether `row` shows nothing but the background.
bool row_is_blank(std::span<const Cell> row);

/// The rows of the screen that TextRenderer::finish writes: down to the last
/// one with something on it (0 for a blank screen). The rows that scrolled off
/// are all written before them.
int screen_rows_written(const Screen& screen);

class TextRenderer final : public ScrollObserver {
 public:
  /// Writes into `out`, which the caller may empty between calls. With
  /// `colour`, every row is drawn across the whole width on `background` (a
  /// colour number) and reverse cells by their colours swapped; without, a
  /// reverse cell is its inverse glyph where Unicode has one, and trailing
  /// blank cells are left out.
  TextRenderer(std::string& out, bool colour, int background);

  /// A row that leaves the screen, written at once as a terminal's scroll-back
  /// shows it, a blank one too: nothing is held back, however many come.
  void scrolled_off(std::span<const Cell> row, CbmCharset set) override;
  /// Writes the screen as it stands, its rows down to the last one with
  /// something on it (screen_rows_written).
  void finish(const Screen& screen);

 private:
  struct Utf8 {
    std::array<char, 4> bytes;
    std::uint8_t length;
  };
  using GlyphTable = std::array<Utf8, 256>;

  const GlyphTable& glyphs(CbmCharset set) const {
    return set == CbmCharset::text ? text_glyphs_ : graphics_glyphs_;
  }
  void write_row(std::span<const Cell> row, CbmCharset set);
  void write_monochrome_row(std::span<const Cell> row, CbmCharset set);
  void write_colour_row(std::span<const Cell> row, CbmCharset set);

  std::string& out_;
  bool colour_;
  int background_;
  /// The foreground colour the output has set (-1: the terminal's own).
  int foreground_ = -1;
  /// The SGR sequences that set each colour, as foreground and as background.
  std::array<std::string, 16> foregrounds_;
  std::array<std::string, 16> backgrounds_;
  GlyphTable text_glyphs_;
  GlyphTable graphics_glyphs_;
};

}  // namespace cbm_screen

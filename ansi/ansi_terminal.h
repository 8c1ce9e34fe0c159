#pragma once

// An ANSI screen drawn onto a canvas, the way the PC console and the art
// scene's renderers draw it. The text is read once, character by character:
// glyphs, the controls the console acts on, and control sequences (ECMA-48),
// whose parameters are counted as they come; the PC console's state (the
// cursor, the pen, the saved places) is kept here and the cells go onto the
// canvas. The PC's rules, where a VT100 would do otherwise:
//
//   a glyph in the last column    wraps at once, so a CR LF after a full row
//                                 leaves an empty row
//   LF                            a new line at the first column
//   CSI n C past the last column  the start of the next row
//   CSI 2 J                       clears the screen and homes the cursor
//   CSI s, CSI u                  save and restore the cursor's place
//   ESC 7, ESC 8                  save and restore the place and the pen
//   CSI 0;R;G;B t, CSI 1;R;G;B t  a 24-bit background or foreground colour
//   bold, blink, reverse          bold is the bright foreground; with iCE
//                                 colours, blink is the bright background;
//                                 reverse swaps the two, the brightness
//                                 staying with the glyph
//
// The screen has no bottom: it grows as rows are written, as the art scene's
// screens do, up to a limit. Sequences the PC console does not act on (private
// modes, scrolling regions, titles, strings, BBS music) are left out whole, and
// so is one with more parameters than any the PC knows.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ansi/ansi_canvas.h"
#include "ansi/bbs_codes.h"

namespace ansi {

struct ScreenRules {
  int width = 80;
  bool ice_colours = false;
  /// The tallest screen drawn; a glyph below it ends the drawing.
  int max_rows = 10000;
  /// The BBS colour codes read beside ECMA-48 (bbs_codes.h).
  ColourCodes codes = ColourCodes::none;
};

class AnsiTerminal {
 public:
  /// The most parameters a control sequence is taken with (SGR's longest, a
  /// 24-bit colour for the glyph and the background, holds 10).
  static constexpr int kMaxParameters = 16;

  explicit AnsiTerminal(ScreenRules rules);

  /// Draws the next characters of the text (screen_text.h); a sequence that
  /// `text` leaves unfinished goes on in the next call. Returns false, and draws
  /// nothing more, once the screen would grow past its tallest.
  bool write(std::u32string_view text);
  /// Ends the text: what looked like the start of BBS music is drawn after all,
  /// an unfinished sequence is left out. Returns as write does.
  bool finish();

  const Canvas& canvas() const { return canvas_; }
  /// The control sequences left out for holding more than kMaxParameters.
  std::uint64_t sequences_too_long() const { return sequences_too_long_; }

 private:
  enum class Mode { text, escape, control, string, string_escape, music, colour_code };
  // One of xterm's 256 colours, or 24-bit, or the default.
  struct PenColour {
    int index = kDefault;
    Rgb rgb{};
    static constexpr int kDefault = -2;
    static constexpr int kRgb = -1;
  };
  struct Pen {
    PenColour fg;
    PenColour bg;
    bool bold = false;
    bool blink = false;
    bool reverse = false;
  };
  struct Place {
    int row = 0;
    int col = 0;
  };

  void character(char32_t c);
  void text_character(char32_t c);
  void escape_character(char32_t c);
  void control_character(char32_t c);
  void music_character(char32_t c);
  bool starts_colour_code(char32_t c) const;
  void colour_code_character(char32_t c);
  void synchronet_code(char32_t operand);
  void set_attribute(int attribute);
  void not_a_colour_code();
  void start_sequence();
  void control_sequence(char32_t final_char);
  void select_graphic_rendition();
  void erase_in_display(long how);
  void erase_in_line(long how);
  void erase_cells(int first, int last);
  void glyph(char32_t c);
  void new_line();
  void move_to(long row, long col);
  long parameter(int i) const { return i < parameter_count_ ? parameters_[i] : -1; }
  Cell pen_cell(char32_t glyph) const;

  ScreenRules rules_;
  Canvas canvas_;
  Place cursor_;
  Pen pen_;
  bool place_saved_ = false;
  Place saved_place_;
  Place saved_cursor_;
  Pen saved_pen_;
  bool overflowed_ = false;
  std::uint64_t sequences_too_long_ = 0;

  // The sequence being read: its parameters (-1 where missing), whether it is
  // left out, and the characters taken.
  Mode mode_ = Mode::text;
  std::array<long, kMaxParameters> parameters_{};
  int parameter_count_ = 0;
  bool left_out_ = false;
  bool too_many_ = false;
  bool intermediate_ = false;
  std::size_t sequence_length_ = 0;
  // The notes after CSI M, held until the SO that shows they are music.
  std::u32string music_;
  // The characters of a BBS colour code so far; a code that ends the text.
  std::u32string colour_code_;
  bool text_ended_ = false;
};

}  // namespace ansi

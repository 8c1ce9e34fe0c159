#include "formats/art_stream.h"

#include "chars/cbm_codes.h"

namespace cbm_formats {
namespace {

constexpr int kScreenRows = 25;

bool shows_nothing(std::uint8_t code) {
  return code == 32 || code == 96;  // a space, plain or shifted, not reversed
}

class StreamBuilder {
 public:
  explicit StreamBuilder(ByteString& out) : out_(out) {}

  // The colour and reverse video that `code` in `colour` needs.
  void attributes(std::uint8_t code, std::uint8_t colour) {
    const bool reverse = (code & 0x80) != 0;
    if (!shows_nothing(code) && colour != colour_) {
      control(cbm_palette::kColours[colour & 15].control_code);
      colour_ = colour;
    }
    if (reverse != reverse_) {
      control(reverse ? cbm_code::kReverseOn : cbm_code::kReverseOff);
      reverse_ = reverse;
    }
  }
  /// Whether `code` in `colour` needs a colour or reverse video set first.
  bool needs_attributes(std::uint8_t code, std::uint8_t colour) const {
    return (!shows_nothing(code) && colour != colour_) || ((code & 0x80) != 0) != reverse_;
  }
  void glyph(std::uint8_t code) {
    const std::uint8_t k = petscii_for_screen_code(code);
    out_ += from_byte(k);
    if (k == cbm_code::kQuote) quoted_ = !quoted_;
  }
  /// Ends quote mode at once where the cursor is at least two cells before
  /// the row's end: a second quote, and a delete (which quote mode still
  /// obeys) that takes it away.
  void end_quotes() {
    if (!quoted_) return;
    out_ += from_byte(cbm_code::kQuote);
    out_ += from_byte(cbm_code::kDelete);
    quoted_ = false;
  }
  bool quoted() const { return quoted_; }
  void cell(std::uint8_t code, std::uint8_t colour) {
    attributes(code, colour);
    glyph(code);
  }
  // A control code that the screen editor is to obey. In quote mode it would
  // print as a glyph: the quote mode left by a quote at the row's end is ended
  // first, on the cell to come, at the start of the next row.
  void control(std::uint8_t code) {
    end_quotes();
    out_ += from_byte(code);
  }
  void new_line() {
    out_ += from_byte(cbm_code::kReturn);
    reverse_ = quoted_ = false;  // a RETURN ends reverse video and quote mode
  }

 private:
  ByteString& out_;
  int colour_ = -1;  // unknown at the start
  bool reverse_ = false;
  bool quoted_ = false;
};

}  // namespace

ByteString art_stream(const ScreenArt& art, int screen_width) {
  ByteString out;
  StreamBuilder s(out);
  s.control(art.charset == CbmCharset::text ? cbm_code::kToText : cbm_code::kToGraphics);
  s.control(cbm_code::kClear);
  const int width = art.width < screen_width ? art.width : screen_width;
  const auto at = [&art](int row, int column) {
    return static_cast<std::size_t>(row) * art.width + column;
  };
  for (int row = 0; row < art.height; ++row) {
    int last = -1;  // the last cell of the row that shows something
    for (int column = 0; column < width; ++column) {
      if (!shows_nothing(art.codes[at(row, column)])) last = column;
    }
    const bool final_row = row == art.height - 1;
    // The screen's last cell: printing there would move the cursor past the
    // end and scroll the screen.
    // A quote there cannot be moved so: quote mode would print the cursor
    // move as a glyph. It is left out (the one cell such art loses).
    const bool corner_quote = final_row && art.height >= kScreenRows && last == screen_width - 1 &&
                              petscii_for_screen_code(art.codes[at(row, last)]) == cbm_code::kQuote;
    if (corner_quote) {
      while (last >= 0 && (last == screen_width - 1 || shows_nothing(art.codes[at(row, last)]))) {
        --last;
      }
    }
    const bool fills_corner =
        final_row && art.height >= kScreenRows && last == screen_width - 1 && screen_width >= 2;
    const int plain_end = fills_corner ? last - 1 : last + 1;
    bool row_done = false;
    for (int column = 0; column < plain_end && !row_done; ++column) {
      // Quote mode left on by a quote at a row's end is ended where that
      // cannot wrap the row, before the colour of a cell or the last cell's
      // insert may need a control code.
      if (column <= screen_width - 3) s.end_quotes();
      const std::uint8_t code = art.codes[at(row, column)];
      const std::uint8_t colour = art.colours[at(row, column)];
      const bool quote = petscii_for_screen_code(code) == cbm_code::kQuote;
      if (quote && column == screen_width - 2 && column + 1 < plain_end) {
        const std::uint8_t next = art.codes[at(row, column + 1)];
        const std::uint8_t next_colour = art.colours[at(row, column + 1)];
        s.attributes(code, colour);
        if (!s.needs_attributes(next, next_colour)) {
          s.glyph(code);  // the next cell follows in quote mode, as it is
          continue;
        }
        if (petscii_for_screen_code(next) == cbm_code::kQuote) {
          // Two quotes end the row: the second ends quote mode itself, but
          // nothing can set its colour or reverse video in between; it takes
          // the first one's (the one loss of such art).
          s.glyph(code);
          s.glyph(next);
          ++column;
          continue;
        }
        // Quote mode would print the next cell's colour as a glyph, and
        // ending it there would wrap the row: the next cell goes first, one
        // to the left, the quote is inserted before it, and a RETURN (which
        // ends quote mode) goes on to the next row.
        s.cell(next, next_colour);
        s.control(cbm_code::kLeft);
        s.attributes(code, colour);
        s.control(cbm_code::kInsert);
        s.glyph(code);
        if (!final_row) s.new_line();
        row_done = true;
        continue;
      }
      s.cell(code, colour);
      if (quote && column <= screen_width - 3) s.end_quotes();
    }
    if (row_done) continue;
    if (fills_corner) {
      // The last cell one to the left, moved into place by an insert before
      // the cell left of it is printed.
      const std::size_t corner = at(row, last);
      const std::size_t before = at(row, last - 1);
      s.cell(art.codes[corner], art.colours[corner]);
      s.control(cbm_code::kLeft);
      s.attributes(art.codes[before], art.colours[before]);
      s.control(cbm_code::kInsert);
      s.glyph(art.codes[before]);
      continue;
    }
    // A full row has moved the cursor onto the next row already.
    if (!final_row && last != screen_width - 1) s.new_line();
  }
  return out;
}

}  // namespace cbm_formats

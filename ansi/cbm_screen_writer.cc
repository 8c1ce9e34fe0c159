#include "ansi/cbm_screen_writer.h"

#include "chars/cbm_codes.h"

namespace ansi {
namespace {

// The codes as the bytes of the written text.
constexpr char kCarriageReturn = static_cast<char>(cbm_code::kReturn);
constexpr char kClearScreen = static_cast<char>(cbm_code::kClear);
constexpr char kReverseOn = static_cast<char>(cbm_code::kReverseOn);
constexpr char kReverseOff = static_cast<char>(cbm_code::kReverseOff);
constexpr char kCursorLeft = static_cast<char>(cbm_code::kLeft);
constexpr char kInsert = static_cast<char>(cbm_code::kInsert);
constexpr char kDelete = static_cast<char>(cbm_code::kDelete);
using cbm_code::kQuote;

// The last column of `row` that is not blank, or -1.
int last_filled(const CbmScreenPlan& plan, int row) {
  for (int col = plan.width - 1; col >= 0; --col) {
    if (!plan.at(row, col).blank()) return col;
  }
  return -1;
}

}  // namespace

ByteString write_cbm_screen(const CbmScreenPlan& plan, bool clear) {
  ByteString out;
  if (clear) out += kClearScreen;
  int last_row = plan.rows - 1;
  while (last_row >= 0 && last_filled(plan, last_row) < 0) --last_row;

  int colour = -1;  // not known until the first colour code
  bool reverse = false;
  bool quote = false;
  // The reverse and colour codes that `cell` needs, taken as written.
  const auto codes_for = [&](const CbmCell& cell) {
    ByteString codes;
    if (cell.reverse() != reverse) codes += cell.reverse() ? kReverseOn : kReverseOff;
    if (!cell.blank() && cell.colour != colour) {
      codes += static_cast<char>(
          cbm_palette::kColours[static_cast<std::size_t>(cell.colour)].control_code);
    }
    reverse = cell.reverse();
    if (!cell.blank()) colour = cell.colour;
    return codes;
  };
  // The second quote lands where the next glyph will go.
  const auto end_quote = [&] {
    out += static_cast<char>(kQuote);
    out += kCursorLeft;
    quote = false;
  };
  const auto put_glyph = [&](const CbmCell& cell) {
    out += static_cast<char>(cell.petscii());
    if (cell.petscii() == kQuote) quote = !quote;
  };

  for (int row = 0; row <= last_row; ++row) {
    const int last = last_filled(plan, row);
    // The glyph in the last cell of the last row would wrap the cursor and, at
    // the bottom, scroll the screen: that row ends another way (below).
    const bool fills_last_row = row == last_row && last == plan.width - 1 && plan.width >= 2;
    const int end = fills_last_row ? plan.width - 2 : last + 1;
    for (int col = 0; col < end; ++col) {
      const CbmCell& cell = plan.at(row, col);
      const ByteString codes = codes_for(cell);
      if (!codes.empty()) {
        if (quote) end_quote();
        out += codes;
      }
      put_glyph(cell);
    }
    if (fills_last_row) {
      // The last glyph goes in the column before the last, the cursor back onto
      // it, and INSERT (148) moves it into the last column: that cell is blank,
      // so the row shifts within itself and no row is linked or scrolled. The
      // glyph of the column before then fills the space opened. Every code must
      // act, so quote mode is off from the cursor left on, and the codes of
      // that glyph come before the INSERT, after which codes print as glyphs.
      const CbmCell& last_cell = plan.at(row, plan.width - 1);
      const CbmCell& before = plan.at(row, plan.width - 2);
      const ByteString codes = codes_for(last_cell);
      if (quote && (!codes.empty() || last_cell.petscii() != kQuote)) end_quote();
      out += codes;
      if (last_cell.petscii() == kQuote && !quote) {
        // A quote, then DELETE (which acts in quote mode) and the quote again:
        // the glyph stands with quote mode off.
        out += static_cast<char>(kQuote);
        out += kDelete;
        quote = true;
      }
      put_glyph(last_cell);
      out += kCursorLeft;
      out += codes_for(before);
      out += kInsert;
      put_glyph(before);
    } else if (last < plan.width - 1 && row < last_row) {
      out += kCarriageReturn;
      reverse = false;
      quote = false;
    }
  }
  return out;
}

}  // namespace ansi

#include "screen/cbm_screen.h"

#include <algorithm>
#include <array>

#include "chars/cbm_codes.h"

namespace cbm_screen {
namespace {

using namespace cbm_code;

// A logical line is at most this many physical rows.
constexpr int kMaxLineRows = 2;

// For each byte, 1 when printing it only puts its screen code under the cursor:
// the printable codes but the quote, which may change the mode.
constexpr std::array<std::uint8_t, 256> kPlainBytes = [] {
  std::array<std::uint8_t, 256> plain{};
  for (int k = 0; k < 256; ++k) {
    plain[k] = !is_cbm_control_code(static_cast<std::uint8_t>(k)) && k != kQuote;
  }
  return plain;
}();

constexpr std::array<std::uint8_t, 256> kScreenCodes = [] {
  std::array<std::uint8_t, 256> codes{};
  for (int k = 0; k < 256; ++k) codes[k] = screen_code_of(static_cast<std::uint8_t>(k));
  return codes;
}();

// The reverse glyph a control code shows as in quote or insert mode: codes
// 0-31 as the reverse of screen codes 0-31, codes 128-159 as that of 64-95.
constexpr std::uint8_t quoted_code(std::uint8_t control) {
  return static_cast<std::uint8_t>((control < 128 ? control : control - 64) | 0x80);
}

}  // namespace

Screen::Screen(const ScreenShape& shape, ScrollObserver* observer)
    : width_(shape.width),
      rows_(shape.rows),
      observer_(observer),
      cells_(static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.rows),
             Cell{Cell::kBlankCode, static_cast<std::uint8_t>(shape.text_colour)}),
      slots_(static_cast<std::size_t>(shape.rows)),
      cleared_row_(static_cast<std::size_t>(shape.width),
                   Cell{Cell::kBlankCode, static_cast<std::uint8_t>(shape.text_colour)}),
      colour_(shape.text_colour),
      charset_(shape.charset),
      quotes_(shape.quote_mode) {
  for (int i = 0; i < rows_; ++i) slots_[static_cast<std::size_t>(i)].storage = i;
}

void Screen::print(std::span<const std::uint8_t> bytes) {
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    // A run of plain printable bytes that stays inside the cursor's row goes
    // straight into the cells; everything else takes the editor's whole path.
    if (inserts_ == 0 && i < n && column_ + 1 < width_ && kPlainBytes[bytes[i]]) {
      Cell* cells = row_cells(row_);
      const auto reverse = static_cast<std::uint8_t>(reverse_ ? 0x80 : 0);
      const auto colour = static_cast<std::uint8_t>(colour_);
      while (i < n && column_ + 1 < width_ && kPlainBytes[bytes[i]]) {
        cells[column_++] =
            Cell{static_cast<std::uint8_t>(kScreenCodes[bytes[i]] | reverse), colour};
        ++i;
      }
    }
    if (i < n) print(bytes[i++]);
  }
}

// The editor's order of tests, which decides what a control code does while
// quote mode is on or inserts are pending: for the codes below 128 the insert
// count comes first, then DEL, then quote mode; for those from 128 quote mode
// comes first, then INST, then the insert count. CR ends every mode.
void Screen::print(std::uint8_t byte) {
  if (byte == kReturn || byte == kShiftedReturn) {
    new_line();
    return;
  }
  if (!is_cbm_control_code(byte)) {
    if (byte == kQuote && quotes_) quote_ = !quote_;
    if (inserts_ > 0) --inserts_;
    put(static_cast<std::uint8_t>(screen_code_of(byte) | (reverse_ ? 0x80 : 0)));
  } else if (byte < 128) {
    if (inserts_ > 0 || (byte != kDelete && quote_)) {
      put_quoted(byte);
    } else {
      act(byte);
    }
  } else if (quote_ || (byte != kInsert && inserts_ > 0)) {
    put_quoted(byte);
  } else {
    act(byte);
  }
  // While inserts are pending, whatever was printed ends quote mode.
  if (inserts_ > 0) quote_ = false;
}

void Screen::put_quoted(std::uint8_t control) {
  if (inserts_ > 0) --inserts_;
  put(quoted_code(control));
}

void Screen::act(std::uint8_t control) {
  if (const auto colour = cbm_palette::colour_of_code(control)) {
    colour_ = *colour;
    return;
  }
  switch (control) {
    case kToText:
      charset_ = CbmCharset::text;
      ++edits_;
      break;
    case kToGraphics:
      charset_ = CbmCharset::graphics;
      ++edits_;
      break;
    case kReverseOn:
      reverse_ = true;
      break;
    case kReverseOff:
      reverse_ = false;
      break;
    case kDown:
      cursor_down();
      break;
    case kUp:
      if (row_ > 0) --row_;
      break;
    case kRight:
      // Past the row's end: on into the line's next row, or to the next line.
      if (++column_ == width_) {
        column_ = 0;
        cursor_down();
      }
      break;
    case kLeft:
      if (column_ > 0) {
        --column_;
      } else if (row_ > 0) {
        --row_;
        column_ = width_ - 1;
      }
      break;
    case kHome:
      row_ = column_ = 0;
      break;
    case kClear:
      clear_screen();
      break;
    case kDelete:
      delete_left();
      break;
    case kInsert:
      insert_space();
      break;
    default:
      break;  // shows nothing and moves nothing
  }
}

Screen::Slot& Screen::live_slot(int row) {
  ++edits_;
  Slot& s = slots_[ring_index(row)];
  if (s.epoch != epoch_) {
    std::copy(cleared_row_.begin(), cleared_row_.end(),
              cells_.begin() + static_cast<std::ptrdiff_t>(s.storage) * width_);
    s.continues = false;
    s.epoch = epoch_;
  }
  return s;
}

void Screen::clear_screen() {
  // Every row blank and a line of its own, as each is next drawn on.
  ++epoch_;
  ++edits_;
  if (cleared_row_.front().colour != colour_) {
    std::fill(cleared_row_.begin(), cleared_row_.end(),
              Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour_)});
  }
  row_ = column_ = 0;
}

int Screen::line_start(int row) const {
  while (row > 0 && continues(row)) --row;
  return row;
}

int Screen::line_rows(int start) const {
  int n = 1;
  while (start + n < rows_ && continues(start + n)) ++n;
  return n;
}

void Screen::blank_cells(Cell* cells, int colour) {
  ++edits_;
  std::fill(cells, cells + width_, Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour)});
}

int Screen::scroll_up() {
  int removed = 0;
  do {
    if (observer_) observer_->scrolled_off(row(0), charset_);
    // The top row's slot becomes the bottom row, blank and a line of its own.
    Slot& bottom = slots_[static_cast<std::size_t>(top_)];
    top_ = top_ + 1 == rows_ ? 0 : top_ + 1;
    bottom.epoch = epoch_;
    bottom.continues = false;
    blank_cells(cells_.data() + static_cast<std::size_t>(bottom.storage) * width_, colour_);
    ++removed;
  } while (continues(0));
  // The cursor moves with its row; where its own line scrolled off (a screen
  // of two rows, one line) it is left above the top, for the caller to move on
  // to the row below, row 0.
  row_ -= removed;
  return removed;
}

int Screen::open_row_below(int row) {
  if (row == rows_ - 1) {
    row -= scroll_up();
  } else {
    // The rows below move down one; the bottom row's slot becomes the new row.
    const Slot lost = slots_[ring_index(rows_ - 1)];
    for (int r = rows_ - 1; r > row + 1; --r) slots_[ring_index(r)] = slots_[ring_index(r - 1)];
    Slot& opened = slots_[ring_index(row + 1)];
    opened = lost;
    opened.epoch = epoch_;
    blank_cells(cells_.data() + static_cast<std::size_t>(opened.storage) * width_, colour_);
  }
  set_continues(row + 1, true);
  return row;
}

void Screen::link_row_below() {
  if (row_ + 1 == rows_) {
    open_row_below(row_);  // at the bottom: a scroll brings a blank row to link
    row_ = std::min(row_ + 1, rows_ - 1);
    return;
  }
  ++row_;
  set_continues(row_, true);
  if (row_ + 1 < rows_) set_continues(row_ + 1, false);
}

void Screen::put(std::uint8_t code) {
  row_cells(row_)[column_] = Cell{code, static_cast<std::uint8_t>(colour_)};
  if (++column_ < width_) return;
  column_ = 0;
  const int start = line_start(row_);
  const int rows = line_rows(start);
  if (row_ < start + rows - 1) {
    ++row_;  // on into the line's next row
  } else if (rows < kMaxLineRows) {
    // A printed line never pushes the rows below down: the row below joins
    // it as it stands. (Only keys typed at the keyboard push rows down.)
    link_row_below();
  } else {
    cursor_down();
  }
}

void Screen::cursor_down() {
  // At the bottom the screen scrolls by the top logical line, and the cursor
  // goes to the row below the one it was on, wherever that has moved.
  if (row_ + 1 == rows_) scroll_up();
  ++row_;
}

void Screen::new_line() {
  reverse_ = quote_ = false;
  inserts_ = 0;
  const int start = line_start(row_);
  const int next = start + line_rows(start);
  column_ = 0;
  row_ = next;
  while (row_ >= rows_) scroll_up();
}

void Screen::delete_left() {
  const int start = line_start(row_);
  const int offset = (row_ - start) * width_ + column_;
  if (offset == 0) {
    // At the start of a line, DEL backs into the last cell of the row above
    // and blanks it; the line itself stays.
    if (row_ == 0) return;
    --row_;
    column_ = width_ - 1;
    row_cells(row_)[column_] = Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour_)};
    return;
  }
  const int end = line_rows(start) * width_;
  for (int i = offset; i < end; ++i) at_offset(start, i - 1) = at_offset(start, i);
  at_offset(start, end - 1) = Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour_)};
  row_ = start + (offset - 1) / width_;
  column_ = (offset - 1) % width_;
}

void Screen::insert_space() {
  int start = line_start(row_);
  int rows = line_rows(start);
  int offset = (row_ - start) * width_ + column_;
  const int last = rows * width_ - 1;
  // The line grows by a row when its last cell holds something (a plain space
  // is nothing) or the cursor is on that cell; a line of two rows cannot grow,
  // and then INST does nothing.
  if (at_offset(start, last).code != Cell::kBlankCode || offset == last) {
    if (rows >= kMaxLineRows) return;
    // A scroll at the bottom moves the line (and the cursor) up.
    start -= start + rows - 1 - open_row_below(start + rows - 1);
    ++rows;
  }
  const int end = rows * width_;
  for (int i = end - 1; i > offset; --i) at_offset(start, i) = at_offset(start, i - 1);
  at_offset(start, offset) = Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour_)};
  ++inserts_;
}

}  // namespace cbm_screen

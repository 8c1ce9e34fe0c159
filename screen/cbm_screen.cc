#include "screen/cbm_screen.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "chars/cbm_codes.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cbm_screen {
namespace {

using namespace cbm_code;

// For each byte, 1 when printing it only puts its screen code under the cursor:
// the printable codes but the quote, which may change the mode.
constexpr std::array<std::uint8_t, 256> kPlainBytes = [] {
  std::array<std::uint8_t, 256> plain{};
  for (int k = 0; k < 256; ++k) {
    plain[k] = !is_cbm_control_code(static_cast<std::uint8_t>(k)) && k != kQuote;
  }
  return plain;
}();

// For each byte, the colour it chooses, or kNoColour.
constexpr std::uint8_t kNoColour = 0xFF;
constexpr std::array<std::uint8_t, 256> kColourOf = [] {
  std::array<std::uint8_t, 256> colours{};
  for (int k = 0; k < 256; ++k) {
    const auto colour = cbm_palette::colour_of_code(static_cast<std::uint8_t>(k));
    colours[k] = colour ? static_cast<std::uint8_t>(*colour) : kNoColour;
  }
  return colours;
}();

// What print(span) does with a byte before it takes the editor's whole path.
enum class ByteKind : std::uint8_t { plain, colour, reverse_on, reverse_off, line_end, other };

constexpr std::array<ByteKind, 256> kByteKinds = [] {
  std::array<ByteKind, 256> kinds{};
  for (int k = 0; k < 256; ++k) {
    kinds[k] = kPlainBytes[k] != 0                   ? ByteKind::plain
               : kColourOf[k] != kNoColour           ? ByteKind::colour
               : k == kReverseOn                     ? ByteKind::reverse_on
               : k == kReverseOff                    ? ByteKind::reverse_off
               : k == kReturn || k == kShiftedReturn ? ByteKind::line_end
                                                     : ByteKind::other;
  }
  return kinds;
}();

#if !defined(__SSE2__)
constexpr std::array<std::uint8_t, 256> kScreenCodes = [] {
  std::array<std::uint8_t, 256> codes{};
  for (int k = 0; k < 256; ++k) codes[k] = screen_code_of(static_cast<std::uint8_t>(k));
  return codes;
}();
#endif

#if defined(__SSE2__)
// Bit i set where byte i of `bytes` is no plain byte (kPlainBytes): a control
// code, the bits 5 and 6 of which are both clear, or the quote.
std::uint64_t non_plain_bytes(__m128i bytes) {
  const __m128i controls =
      _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x60)), _mm_setzero_si128());
  const __m128i quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8(kQuote));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(controls, quotes)));
}

// The screen codes of 16 plain bytes (kScreenCodes): each byte less 0, 32,
// 64, 128 or 161, by its range. What others give does not matter. By bits 7, 6
// and 5 of the byte: 32-63 (001) less 0, 64-95 (010) less 64, 96-127 (011)
// less 32; 160-191 (101) less 64, 192-254 (11x) less 128; 255 less 161.
__m128i screen_codes(__m128i bytes) {
  const __m128i bit6 = _mm_and_si128(bytes, _mm_set1_epi8(0x40));
  const __m128i high = _mm_cmplt_epi8(bytes, _mm_setzero_si128());
  const __m128i bits65 =
      _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(0x60)), _mm_set1_epi8(0x60));
  // Bit 6's 64, then 64 more from 128 up, or 32 back below it where bit 5 is set too.
  const __m128i more =
      _mm_or_si128(_mm_and_si128(high, _mm_set1_epi8(64)),
                   _mm_andnot_si128(high, _mm_and_si128(bits65, _mm_set1_epi8(-32))));
  const __m128i last = _mm_and_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(-1)), _mm_set1_epi8(33));
  return _mm_sub_epi8(bytes, _mm_add_epi8(_mm_add_epi8(bit6, more), last));
}

// Bytes that say which bytes of a stride's cells a run puts: for a run of n
// cells, the 64 bytes from kKeptBytes + 64 - 2 * n, all ones for the first n
// cells and zero for the rest.
alignas(64) constexpr std::array<std::uint8_t, 128> kKeptBytes = [] {
  std::array<std::uint8_t, 128> bytes{};
  for (std::size_t i = 0; i < 64; ++i) bytes[i] = 0xFF;
  return bytes;
}();

// Stores 16 cells, `codes` in `colours`, at `out`: each where the two bytes
// of `kept` (32 bytes, as kKeptBytes has them) for it are ones, and the cell
// there was elsewhere.
void put_cells(CbmCell* out, __m128i codes, __m128i colours, const std::uint8_t* kept) {
  const auto blend = [](const std::uint8_t* mask, __m128i fresh, __m128i old) {
    const __m128i ones = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask));
    return _mm_or_si128(_mm_and_si128(ones, fresh), _mm_andnot_si128(ones, old));
  };
  auto* cells = reinterpret_cast<__m128i*>(out);
  const __m128i low = blend(kept, _mm_unpacklo_epi8(codes, colours), _mm_loadu_si128(cells));
  const __m128i high =
      blend(kept + 16, _mm_unpackhi_epi8(codes, colours), _mm_loadu_si128(cells + 1));
  _mm_storeu_si128(cells, low);
  _mm_storeu_si128(cells + 1, high);
}
#endif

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
      cells_(
          static_cast<std::size_t>(shape.width) * static_cast<std::size_t>(shape.rows) + kRunSlack,
          Cell{Cell::kBlankCode, static_cast<std::uint8_t>(shape.text_colour)}),
      slots_(static_cast<std::size_t>(shape.rows)),
      cleared_row_(static_cast<std::size_t>(shape.width),
                   Cell{Cell::kBlankCode, static_cast<std::uint8_t>(shape.text_colour)}),
      colour_(shape.text_colour),
      charset_(shape.charset),
      quotes_(shape.quote_mode) {
  for (int i = 0; i < rows_; ++i) slots_[static_cast<std::size_t>(i)].storage = i;
}

[[gnu::always_inline]] inline int Screen::put_plain(const std::uint8_t* p, Cell* cells,
                                                    int room) const {
  const auto reverse = static_cast<std::uint8_t>(reverse_ ? 0x80 : 0);
  const auto colour = static_cast<std::uint8_t>(colour_);
#if defined(__SSE2__)
  // The cells of all 32 bytes are made together and stored over the cells
  // there were, those past the run stored back as they were.
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  const std::uint64_t stops = non_plain_bytes(first) | non_plain_bytes(second) << 16 | 1ULL << 32;
  const int n = std::min(std::countr_zero(stops), room);
  const __m128i reverse_bits = _mm_set1_epi8(static_cast<char>(reverse));
  const __m128i colours = _mm_set1_epi8(static_cast<char>(colour));
  const std::uint8_t* kept = kKeptBytes.data() + (64 - 2 * static_cast<std::ptrdiff_t>(n));
  put_cells(cells, _mm_or_si128(screen_codes(first), reverse_bits), colours, kept);
  put_cells(cells + 16, _mm_or_si128(screen_codes(second), reverse_bits), colours, kept + 32);
  return n;
#else
  const int most = std::min(room, kStride);
  int n = 0;
  for (; n < most && kPlainBytes[p[n]] != 0; ++n) {
    cells[n] = Cell{static_cast<std::uint8_t>(kScreenCodes[p[n]] | reverse), colour};
  }
  return n;
#endif
}

void Screen::print(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* p = bytes.data();
  const std::uint8_t* const end = p + bytes.size();
  // While a whole stride of bytes is left: the plain printable bytes go
  // straight into the cursor's row, as many as there are up to its end, and
  // the byte they stop at is looked at once. Codes that only set the colour or
  // reverse mode outside quote mode, and CR, are done here; everything else,
  // and every byte while inserts are pending, takes the editor's whole path.
  // The cursor's row is looked up again (and made whole, if a clear left it
  // blank) where plain bytes come after anything that may move it.
  Cell* row = nullptr;
  while (end - p >= kStride) {
    if (inserts_ > 0) {
      print(*p++);
      row = nullptr;
      continue;
    }
    // A stride is made only where a plain byte comes first: text of control
    // codes alone (a run of clears) goes byte by byte without it.
    if (kPlainBytes[*p] != 0) {
      if (row == nullptr) row = row_cells(row_);
      const int put = put_plain(p, row + column_, width_ - column_);
      p += put;
      column_ += put;
      if (column_ == width_) {
        end_of_row();
        row = nullptr;
        continue;
      }
      if (put == kStride) continue;
    }
    const std::uint8_t byte = *p++;
    switch (kByteKinds[byte]) {
      case ByteKind::colour:
        if (quote_) break;
        colour_ = kColourOf[byte];
        continue;
      case ByteKind::reverse_on:
      case ByteKind::reverse_off:
        if (quote_) break;
        reverse_ = kByteKinds[byte] == ByteKind::reverse_on;
        continue;
      case ByteKind::line_end:
        new_line();
        row = nullptr;
        continue;
      case ByteKind::plain:
      case ByteKind::other:
        break;
    }
    print(byte);
    row = nullptr;
  }
  while (p != end) print(*p++);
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
  if (kColourOf[control] != kNoColour) {
    colour_ = kColourOf[control];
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

void Screen::renew(Slot& s) {
  std::copy(cleared_row_.begin(), cleared_row_.end(),
            cells_.begin() + static_cast<std::ptrdiff_t>(s.storage) * width_);
  s.continues = false;
  s.epoch = epoch_;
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

void Screen::blank_cells(Cell* cells, int colour) {
  ++edits_;
  // Four cells a store (a plain fill of two-byte cells compiles poorly).
  const Cell blank{Cell::kBlankCode, static_cast<std::uint8_t>(colour)};
  std::array<Cell, 4> four{blank, blank, blank, blank};
  int i = 0;
  for (; i + 4 <= width_; i += 4) std::memcpy(cells + i, four.data(), sizeof four);
  for (; i < width_; ++i) cells[i] = blank;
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
  if (++column_ == width_) end_of_row();
}

void Screen::end_of_row() {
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
  // The cells from the cursor to the line's end move back one, row by row,
  // each row's last cell taken from the start of the next.
  const int rows = line_rows(start);
  const std::array<Cell*, kMaxLineRows> cells = line_cells(start, rows);
  const int first = (offset - 1) / width_;
  for (int r = first; r < rows; ++r) {
    Cell* row = cells[static_cast<std::size_t>(r)];
    const int from = r == first ? (offset - 1) % width_ : 0;
    std::copy(row + from + 1, row + width_, row + from);
    row[width_ - 1] = r + 1 < rows ? cells[static_cast<std::size_t>(r) + 1][0]
                                   : Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour_)};
  }
  row_ = start + (offset - 1) / width_;
  column_ = (offset - 1) % width_;
}

std::array<Cell*, Screen::kMaxLineRows> Screen::line_cells(int start, int rows) {
  std::array<Cell*, kMaxLineRows> cells{};
  for (int r = 0; r < rows; ++r) cells[static_cast<std::size_t>(r)] = row_cells(start + r);
  return cells;
}

void Screen::insert_space() {
  int start = line_start(row_);
  int rows = line_rows(start);
  int offset = (row_ - start) * width_ + column_;
  const int last = rows * width_ - 1;
  // The line grows by a row when its last cell holds something (a plain space
  // is nothing) or the cursor is on that cell; a line of two rows cannot grow,
  // and then INST does nothing.
  if (row(start + rows - 1)[static_cast<std::size_t>(width_) - 1].code != Cell::kBlankCode ||
      offset == last) {
    if (rows >= kMaxLineRows) return;
    // A scroll at the bottom moves the line (and the cursor) up.
    start -= start + rows - 1 - open_row_below(start + rows - 1);
    ++rows;
  }
  // The cells from the cursor to the line's end move on one, row by row from
  // the last, each row's first cell taken from the end of the row before.
  const std::array<Cell*, kMaxLineRows> cells = line_cells(start, rows);
  const int first = offset / width_;
  for (int r = rows - 1; r >= first; --r) {
    Cell* row = cells[static_cast<std::size_t>(r)];
    const int from = r == first ? offset % width_ : 0;
    std::copy_backward(row + from, row + width_ - 1, row + width_);
    row[from] = r > first ? cells[static_cast<std::size_t>(r) - 1][width_ - 1]
                          : Cell{Cell::kBlankCode, static_cast<std::uint8_t>(colour_)};
  }
  ++inserts_;
}

}  // namespace cbm_screen

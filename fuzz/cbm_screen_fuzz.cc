// Fuzzes the CBM screen model: bytes printed as one run, as the programs print
// a block, must leave the screen exactly as the same bytes printed one by one,
// and as the same bytes printed in two runs cut at any place: every cell, every
// row's link, the cursor, the modes, and the rows that scrolled off. Whatever
// the bytes, the cursor stays on the screen, the top row starts a line and no
// line is longer than two rows.
//
// Input layout: the first byte chooses the screen, the rest are the bytes.
//   bit 0     80 columns (else 40)
//   bits 1-3  rows: 2, 3, 5, 12, 25, 40, 200 or 1000 (the most the programs
//             allow), so that the bottom and its scrolls are near
//   bit 4     quote mode kept off, as terminal programs print
//   bits 5-7  where the second of the two runs starts, in eighths of the bytes

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "screen/cbm_screen.h"

namespace {

using cbm_screen::Cell;
using cbm_screen::Screen;

[[noreturn]] void fail(const char* what, int row) {
  std::fprintf(stderr, "cbm_screen_fuzz: %s (row %d)\n", what, row);
  std::abort();
}

// Counts the rows that scroll off and keeps a running digest of their cells.
class ScrollDigest final : public cbm_screen::ScrollObserver {
 public:
  void scrolled_off(std::span<const Cell> row, CbmCharset set) override {
    ++rows;
    digest = digest * 31 + static_cast<std::uint64_t>(set);
    for (const Cell& c : row) digest = digest * 1000003 + c.code * 16U + c.colour;
  }
  std::uint64_t rows = 0;
  std::uint64_t digest = 0;
};

void check_same(const Screen& a, const Screen& b, const ScrollDigest& da, const ScrollDigest& db) {
  for (int r = 0; r < a.rows(); ++r) {
    if (!std::equal(a.row(r).begin(), a.row(r).end(), b.row(r).begin())) fail("cells differ", r);
    if (a.continues(r) != b.continues(r)) fail("links differ", r);
  }
  if (a.cursor_row() != b.cursor_row() || a.cursor_column() != b.cursor_column()) {
    fail("cursors differ", a.cursor_row());
  }
  if (a.quote_mode() != b.quote_mode() || a.insert_count() != b.insert_count() ||
      a.reverse_mode() != b.reverse_mode() || a.colour() != b.colour() ||
      a.charset() != b.charset()) {
    fail("modes differ", a.cursor_row());
  }
  if (da.rows != db.rows || da.digest != db.digest) fail("scrolled-off rows differ", 0);
}

void check_shape(const Screen& s) {
  if (s.cursor_row() < 0 || s.cursor_row() >= s.rows()) fail("cursor off the screen", 0);
  if (s.cursor_column() < 0 || s.cursor_column() >= s.width()) {
    fail("cursor past the row", s.cursor_row());
  }
  if (s.continues(0)) fail("the top row continues a line", 0);
  for (int r = 1; r < s.rows(); ++r) {
    if (s.continues(r) && s.continues(r - 1)) fail("a line of three rows", r);
  }
  if (s.insert_count() < 0) fail("negative insert count", s.cursor_row());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  constexpr int kRows[8] = {2, 3, 5, 12, 25, 40, 200, 1000};
  cbm_screen::ScreenShape shape;
  shape.width = (data[0] & 1) != 0 ? 80 : 40;
  shape.rows = kRows[(data[0] >> 1) & 7];
  shape.quote_mode = (data[0] & 0x10) == 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);
  const std::size_t cut = bytes.size() * (data[0] >> 5) / 8;

  ScrollDigest whole_scrolls, each_scrolls, split_scrolls;
  Screen whole(shape, &whole_scrolls), each(shape, &each_scrolls), split(shape, &split_scrolls);
  whole.print(bytes);
  // After every byte on the short screens; on the tall ones, whose check costs
  // all their rows, at the end.
  for (const std::uint8_t b : bytes) {
    each.print(b);
    if (shape.rows <= 40) check_shape(each);
  }
  check_shape(each);
  split.print(bytes.first(cut));
  split.print(bytes.subspan(cut));

  check_same(whole, each, whole_scrolls, each_scrolls);
  check_same(split, each, split_scrolls, each_scrolls);
  return 0;
}

#include "screen/kept_rows.h"

#include <gtest/gtest.h>

#include <random>

namespace cbm_screen {
namespace {

using Row = std::vector<Cell>;

// Rows of every kind a screen scrolls off: blank, repeated, text in one
// colour, and cells of every code and colour at random (which zlib cannot
// pack, and which go to the temporary file once enough of them are held).
std::vector<Row> rows_of(const std::string& kind, int width, std::size_t count,
                         std::mt19937& random) {
  std::vector<Row> rows;
  for (std::size_t r = 0; r < count; ++r) {
    Row row(static_cast<std::size_t>(width));
    for (Cell& cell : row) {
      if (kind == "blank") {
        cell = Cell{};
      } else if (kind == "text") {
        cell = {static_cast<std::uint8_t>(1 + random() % 26), 14};
      } else if (kind == "random") {
        cell = {static_cast<std::uint8_t>(random() % 256),
                static_cast<std::uint8_t>(random() % 16)};
      } else {  // repeated: the first row again and again
        cell = rows.empty() ? Cell{static_cast<std::uint8_t>(random() % 256), 3} : rows[0][0];
      }
    }
    if (kind == "repeated" && !rows.empty()) row = rows[0];
    rows.push_back(row);
  }
  return rows;
}

CbmCharset set_of(std::size_t r) {
  return r % 3 == 0 ? CbmCharset::graphics : CbmCharset::text;
}

void expect_rows(KeptRows& kept, const std::vector<Row>& rows) {
  ASSERT_EQ(kept.size(), rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const PictureRow row = kept.row(r);
    ASSERT_EQ(Row(row.cells.begin(), row.cells.end()), rows[r]) << "row " << r;
    ASSERT_EQ(row.set, set_of(r)) << "row " << r;
  }
}

TEST(KeptRows, EveryRowComesBackAsItWasKept) {
  struct Case {
    std::string kind;
    int width;
    std::size_t count;
    bool spills;
  };
  const Case cases[] = {
      {"blank", 40, 20000, false}, {"repeated", 80, 3000, false}, {"text", 40, 1500, false},
      {"random", 40, 6000, true},  {"random", 80, 150, false},    {"text", 22, 1, false},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + std::to_string(c.width) + " " + std::to_string(c.count));
    const std::vector<Row> rows = rows_of(c.kind, c.width, c.count, random);
    KeptRows kept(c.width);
    for (std::size_t r = 0; r < rows.size(); ++r) kept.add(rows[r], set_of(r));
    expect_rows(kept, rows);
    // Read again from the top, and from the bottom up, block by block.
    expect_rows(kept, rows);
    for (std::size_t r = rows.size(); r-- > 0;) {
      const PictureRow row = kept.row(r);
      ASSERT_EQ(Row(row.cells.begin(), row.cells.end()), rows[r]) << "row " << r;
    }
    EXPECT_EQ(kept.bytes_spilled() > 0, c.spills);
    // What is held in memory stays near the bound, whatever is kept.
    EXPECT_LT(kept.bytes_held(), KeptRows::kHeldBytes + std::size_t{64} * 1024);
  }
}

TEST(KeptRows, BlankAndTextRowsTakeFewBytes) {
  std::mt19937 random(3);
  KeptRows blank(40);
  for (const Row& row : rows_of("blank", 40, 20000, random)) blank.add(row, CbmCharset::text);
  // 80 bytes a row unpacked: well under one a row.
  EXPECT_LT(blank.bytes_held(), std::size_t{80} * 1024);
  EXPECT_EQ(blank.bytes_spilled(), 0U);
}

TEST(KeptRows, RowsReadWhileMoreAreKept) {
  std::mt19937 random(5);
  const std::vector<Row> rows = rows_of("random", 40, 1000, random);
  KeptRows kept(40);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    kept.add(rows[r], set_of(r));
    // The last row, in the block still filling, as soon as it is kept.
    const PictureRow last = kept.row(r);
    ASSERT_EQ(Row(last.cells.begin(), last.cells.end()), rows[r]) << "row " << r;
  }
  expect_rows(kept, rows);
}

TEST(KeptRows, AShortRowEndsInBlanks) {
  KeptRows kept(5);
  const Row two = {{1, 2}, {3, 4}};
  kept.add(two, CbmCharset::text);
  const PictureRow row = kept.row(0);
  const Row expected = {{1, 2}, {3, 4}, Cell{}, Cell{}, Cell{}};
  EXPECT_EQ(Row(row.cells.begin(), row.cells.end()), expected);
}

}  // namespace
}  // namespace cbm_screen

#include "screen/paced_print.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screen/screen_changes.h"
#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The ticks a file's bytes are seen at, given in blocks of `block` bytes.
std::vector<long long> ticks_seen(long long baud, std::size_t length, std::size_t block) {
  Screen screen({});
  PacedPrint printer(screen, baud);
  std::vector<long long> ticks;
  const std::string text(length, 'A');
  const auto seen = [&ticks](long long t) { ticks.push_back(t); };
  for (std::size_t i = 0; i < length; i += block) {
    printer.print(bytes_of(text.substr(i, block)), seen);
  }
  printer.finish(seen);
  EXPECT_EQ(printer.end_time(), ticks.empty() ? 0 : ticks.back());
  return ticks;
}

TEST(PacedPrint, TicksFollowTheModemPaceWhateverTheBlocks) {
  // 2400 baud: 240 characters a second, 4.8 a tick of 1/50 s. 12 bytes
  // arrive by 5 hundredths; the last falls in the tick that ends at 6.
  for (std::size_t block : {1U, 5U, 12U, 100U}) {
    EXPECT_EQ(ticks_seen(2400, 12, block), (std::vector<long long>{2, 4, 6})) << block;
  }
  // 300 baud: a byte every 3.33 hundredths, so some ticks see none.
  EXPECT_EQ(ticks_seen(300, 3, 1), (std::vector<long long>{4, 8, 10}));
  // 10 million baud: 20,000 bytes a tick.
  EXPECT_EQ(ticks_seen(10'000'000, 100'000, 4096), (std::vector<long long>{2, 4, 6, 8, 10}));
  EXPECT_TRUE(ticks_seen(2400, 0, 1).empty());
}

TEST(PacedPrint, TheScreenAtEachTickHoldsTheBytesArrivedByThen) {
  Screen screen({});
  PacedPrint printer(screen, 2400);
  std::vector<int> columns;
  const std::string text = "ABCDEFGHIJ";
  printer.print(bytes_of(text), [&](long long) { columns.push_back(screen.cursor_column()); });
  printer.finish([&](long long) { columns.push_back(screen.cursor_column()); });
  // 4.8 bytes a tick: 4 by 2, 9 by 4, all 10 by 6.
  EXPECT_EQ(columns, (std::vector<int>{4, 9, 10}));
}

TEST(ShownScreen, GivesTheRunsOfCellsChangedSinceLastShown) {
  Screen screen({});
  ShownScreen shown(40, 25);
  std::vector<CellRun> all = shown.take_changes(screen);
  ASSERT_EQ(all.size(), 25U);
  EXPECT_EQ(area_of(all), (CellArea{0, 0, 25, 40}));
  EXPECT_TRUE(shown.take_changes(screen).empty());

  testing::print_all(screen, "AB\r\x1d\x1dXY");  // AB on row 0, XY at row 1 column 2
  EXPECT_EQ(shown.take_changes(screen), (std::vector<CellRun>{{0, 0, 2}, {1, 2, 4}}));
  // A cursor move changes nothing; a letter drawn over by itself neither.
  testing::print_all(screen, "\x13\x11");
  EXPECT_TRUE(shown.take_changes(screen).empty());
  testing::print_all(screen,
                     "\x13"
                     "A");
  EXPECT_TRUE(shown.take_changes(screen).empty());
  // A clear changes the cells that were not blank; a switch of the
  // character set every cell.
  testing::print_all(screen, "\x93");
  EXPECT_EQ(area_of(shown.take_changes(screen)), (CellArea{0, 0, 2, 4}));
  testing::print_all(screen, "\x8e");  // to the graphics set
  EXPECT_EQ(shown.take_changes(screen).size(), 25U);
  shown.forget();
  EXPECT_EQ(shown.take_changes(screen).size(), 25U);
}

}  // namespace
}  // namespace cbm_screen

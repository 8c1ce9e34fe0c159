#include "core/tab_marks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/kernel_levels.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The bit maps of every form, and those written out from their definition.
struct Maps {
  std::vector<std::uint64_t> tabs, ends, narrow;
  explicit Maps(std::size_t n)
      : tabs((n + 63) / 64 + 1, ~0ULL),
        ends((n + 63) / 64 + 1, ~0ULL),
        narrow((n + 63) / 64 + 1, ~0ULL) {}
  TabMarks marks() { return {tabs.data(), ends.data(), narrow.data()}; }
  friend bool operator==(const Maps&, const Maps&) = default;
};

Maps by_definition(const Bytes& p, bool later) {
  Maps m(p.size());
  // Every word the form writes starts cleared; the word past them is left.
  for (std::size_t w = 0; w < (p.size() + 63) / 64; ++w) {
    m.tabs[w] = m.ends[w] = m.narrow[w] = 0;
  }
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::uint8_t c = p[i];
    const std::uint64_t bit = std::uint64_t{1} << (i % 64);
    if (c == '\t') m.tabs[i / 64] |= bit;
    if (c == '\r' || c == '\n') m.ends[i / 64] |= bit;
    if (c < 32 || (later && c >= 0x80 && c < 0xC0)) m.narrow[i / 64] |= bit;
  }
  return m;
}

std::vector<KernelLevel> levels() {
  return available_kernel_levels();
}

// Random bytes, most of them the ones the maps mark, at every length around
// the widths the forms step by; each text in memory of its own length, so
// that a read past its end is caught.
TEST(TabMarks, EveryFormMarksAsTheDefinition) {
  std::mt19937 rng(909);
  const std::uint8_t favourites[] = {9, 10, 13, 27, 0x80, 0xBF, 0xC0, 0xFF, 31, 32, 'a', 0x7F};
  for (std::size_t n = 0; n <= 300; ++n) {
    Bytes p(n);
    for (std::uint8_t& c : p) {
      c = rng() % 2 != 0 ? favourites[rng() % std::size(favourites)]
                         : static_cast<std::uint8_t>(rng());
    }
    for (const bool later : {false, true}) {
      const Maps want = by_definition(p, later);
      for (const KernelLevel level : levels()) {
        SCOPED_TRACE(std::string(kernel_level_name(level)) + " n " + std::to_string(n) + " later " +
                     std::to_string(later));
        Maps got(n);
        tab_marks_at(level, p.data(), n, later, got.marks());
        EXPECT_TRUE(got == want);
      }
      Maps active(n);
      tab_marks(p.data(), n, later, active.marks());
      EXPECT_TRUE(active == want);
    }
  }
}

}  // namespace

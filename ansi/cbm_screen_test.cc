#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/ansi_test_support.h"
#include "ansi/cbm_screen_plan.h"
#include "ansi/cbm_screen_writer.h"

namespace ansi {
namespace {

constexpr int kBlack = 0;
constexpr int kWhite = 1;

// A stand-in for the command line's table: letters, digits and punctuation as
// themselves (capitals as the text set's 97-122), '@' as a reverse-video glyph
// and the medium shade as the checkerboard.
ByteString fake_table(char32_t c) {
  if (c == U'@') return "\x12\x41\x92";
  if (c == U'\u2592') return "\xA6";
  if (c >= U'A' && c <= U'Z') return ByteString(1, static_cast<char>(c + 32));
  if (c > U' ' && c < 127) return ByteString(1, static_cast<char>(c));
  return {};
}

CbmPlanOptions plan_options(int width = 40, std::optional<int> background = kBlack) {
  CbmPlanOptions options;
  options.width = width;
  options.background = background;
  options.cbm_bytes = fake_table;
  return options;
}

// The cell that PETSCII code `code` prints.
CbmCell printed(std::uint8_t code, bool reverse, int colour) {
  return CbmCell::from_petscii(code, reverse, colour);
}

int cbm(int pc) {
  return nearest_cbm_colour(kPcColours[static_cast<std::size_t>(pc)]);
}

struct CellCase {
  const char* what;
  char32_t glyph;
  int fg;  // PC colours
  int bg;
  CbmCell want;
};

TEST(CbmScreenPlan, DrawsEachCellWithTheScreensOneBackground) {
  const int blue = cbm(4);
  const int grey = cbm(8);
  const std::vector<CellCase> cases = {
      {"a glyph on the screen's background", U'A', 15, 0, printed(97, false, kWhite)},
      {"a glyph on another background: reverse", U'A', 15, 4, printed(97, true, blue)},
      {"a glyph in the background's colour", U'A', 0, 4, printed(97, true, blue)},
      {"a glyph in its own background's colour is solid", U'A', 4, 4, printed(32, true, blue)},
      {"a glyph the table draws reversed", U'@', 15, 0, printed(65, true, kWhite)},
      {"the same on another background", U'@', 0, 4, printed(65, false, blue)},
      {"a space", U' ', 15, 0, {}},
      {"a space on another background", U' ', 15, 4, printed(32, true, blue)},
      {"a glyph the table lacks is a space", U'\u263A', 15, 4, printed(32, true, blue)},
      {"a full block", U'\u2588', 15, 4, printed(32, true, kWhite)},
      {"a full block in the background's colour", U'\u2588', 0, 4, {}},
      {"upper half", U'\u2580', 15, 0, printed(162, true, kWhite)},
      {"upper half in the background's colour", U'\u2580', 0, 15, printed(162, false, kWhite)},
      {"lower half", U'\u2584', 15, 0, printed(162, false, kWhite)},
      {"left half", U'\u258C', 15, 0, printed(161, false, kWhite)},
      {"right half", U'\u2590', 15, 0, printed(161, true, kWhite)},
      {"two halves of one colour", U'\u2580', 4, 4, printed(32, true, blue)},
      {"two halves, neither the background: the nearer way", U'\u2580', 15, 8,
       printed(162, true, kWhite)},
      {"the same the other way up", U'\u2584', 15, 8, printed(162, false, kWhite)},
      {"two halves of near colours, far from the background: a solid cell", U'\u2584', 12, 4,
       printed(32, true, blue)},
      {"a shade of two colours keeps the brighter ink", U'\u2592', 11, 4,
       printed(166, false, cbm(11))},
      {"a shade of two colours keeps the brighter background", U'\u2592', 8, 7,
       printed(166, true, cbm(7))},
  };
  ASSERT_NE(grey, kBlack);
  for (const CellCase& c : cases) {
    Canvas canvas(1);
    canvas.cell(0, 0) = {c.glyph, kPcColours[static_cast<std::size_t>(c.fg)],
                         kPcColours[static_cast<std::size_t>(c.bg)], false};
    const CbmScreenPlan plan = plan_cbm_screen(canvas, plan_options(1));
    const CbmCell& got = plan.at(0, 0);
    EXPECT_EQ(got.code, c.want.code) << c.what;
    EXPECT_EQ(got.reverse(), c.want.reverse()) << c.what;
    if (!c.want.blank()) {
      EXPECT_EQ(got.colour, c.want.colour) << c.what;
    }
  }
}

TEST(CbmScreenPlan, CountsTheCellsBeyondTheWidthAndFindsTheBackground) {
  Canvas canvas(80);
  canvas.cell(0, 50) = {U'A', kPcColours[7], kPcColours[0]};
  canvas.cell(0, 60) = {U' ', kPcColours[7], kPcColours[0]};
  canvas.cell(0, 70) = {U' ', kPcColours[7], kPcColours[4], false};
  EXPECT_EQ(plan_cbm_screen(canvas, plan_options(40)).cells_lost, 2u);
  EXPECT_EQ(plan_cbm_screen(canvas, plan_options(80)).cells_lost, 0u);

  // A chosen background does not stand for the PC's black: every black cell,
  // painted or not, stays black, and a glyph on it shows in the background.
  Canvas hi(80);
  hi.cell(0, 0) = {U'H', kPcColours[7], kPcColours[0]};
  hi.cell(0, 1) = {U' ', kPcColours[7], kPcColours[0], false};
  hi.cell(0, 60) = {U' ', kPcColours[7], kPcColours[0], false};
  const CbmScreenPlan on_white = plan_cbm_screen(hi, plan_options(40, kWhite));
  EXPECT_EQ(on_white.cells_lost, 40u);
  EXPECT_EQ(on_white.at(0, 0), printed(104, true, kBlack));
  EXPECT_EQ(on_white.at(0, 1), printed(32, true, kBlack));
  EXPECT_EQ(on_white.at(0, 2), printed(32, true, kBlack));

  Canvas blue(40);
  for (int col = 0; col < 30; ++col)
    blue.cell(0, col) = {U'A', kPcColours[7], kPcColours[4], false};
  EXPECT_EQ(plan_cbm_screen(blue, plan_options(40, std::nullopt)).background, cbm(4));
  EXPECT_EQ(plan_cbm_screen(Canvas(80), plan_options(40, std::nullopt)).background, kBlack);
}

// The background that keeps the most cells whole, not the commonest colour.
TEST(CbmScreenPlan, TheBackgroundKeepsTheMostCells) {
  struct Run {
    int cells;
    char32_t glyph;
    int fg;  // PC colours
    int bg;
  };
  struct Case {
    const char* what;
    std::vector<Run> runs;
    int want;  // PC colour
  };
  const std::vector<Case> cases = {
      {"blanks of one colour keep on any background; text of two colours decides",
       {{30, U' ', 7, 0}, {10, U'A', 15, 4}},
       4},
      {"of two that keep as many, the one more cells show around their glyphs",
       {{30, U' ', 7, 4}, {10, U'A', 14, 0}},
       0},
      {"half blocks count both halves", {{5, U'\u2580', 12, 2}, {3, U'A', 15, 0}}, 2},
      {"a full block shows its ink only", {{30, U'\u2588', 1, 4}, {3, U'A', 15, 0}}, 0},
      {"one colour in most cells", {{30, U'A', 5, 5}}, 5},
  };
  for (const Case& c : cases) {
    Canvas canvas(40);
    int col = 0;
    for (const Run& run : c.runs) {
      for (int i = 0; i < run.cells; ++i, ++col) {
        canvas.cell(col / 40, col % 40) = {run.glyph, kPcColours[static_cast<std::size_t>(run.fg)],
                                           kPcColours[static_cast<std::size_t>(run.bg)], false};
      }
    }
    EXPECT_EQ(best_background(canvas, plan_options(40, std::nullopt)), cbm(c.want)) << c.what;
    EXPECT_EQ(plan_cbm_screen(canvas, plan_options(40, std::nullopt)).background, cbm(c.want))
        << c.what;
  }
}

// --fit: two PC cells into one CBM cell, by the quarters they cover.
TEST(CbmScreenPlan, FitsTwoPcCellsIntoOne) {
  struct Pair {
    const char* what;
    Cell left;
    Cell right;
    CbmCell want;
    std::uint64_t text_lost = 0;
  };
  const Rgb white = kPcColours[15];
  const Rgb black = kPcColours[0];
  const Rgb red = kPcColours[1];
  const std::vector<Pair> cases = {
      {"an upper half beside a blank: the upper left quarter",
       {U'\u2580', white, black},
       {U' ', white, black},
       printed(190, false, kWhite)},
      {"a blank beside a lower half: the lower right quarter",
       {U' ', white, black},
       {U'\u2584', white, black},
       printed(172, false, kWhite)},
      {"two lower halves: the lower half block",
       {U'\u2584', white, black},
       {U'\u2584', white, black},
       printed(162, false, kWhite)},
      {"three quarters: the reverse of the fourth",
       {U'\u2588', white, black},
       {U'\u2580', white, black},
       printed(172, true, kWhite)},
      {"two full blocks: a solid cell",
       {U'\u2588', red, black},
       {U'\u2588', red, black},
       printed(32, true, cbm(1))},
      {"a dark shade counts as its ink, a light one as its paper",
       {U'\u2593', white, black},
       {U'\u2591', white, black},
       printed(161, false, kWhite)},
      {"text beside a blank keeps its glyph",
       {U' ', white, black},
       {U'A', white, black},
       printed(97, false, kWhite)},
      {"of two characters the left, the right counted",
       {U'A', white, black},
       {U'B', white, black},
       printed(97, false, kWhite),
       1},
  };
  for (const Pair& c : cases) {
    Canvas canvas(2);
    canvas.cell(0, 0) = c.left;
    canvas.cell(0, 1) = c.right;
    CbmPlanOptions o = plan_options(1);
    o.fit = true;
    const CbmScreenPlan plan = plan_cbm_screen(canvas, o);
    EXPECT_EQ(plan.at(0, 0), c.want) << c.what;
    EXPECT_EQ(plan.text_lost, c.text_lost) << c.what;
    EXPECT_EQ(plan.cells_lost, 0u) << c.what;
  }
}

// --columns: a window of the canvas, the cells outside it counted.
TEST(CbmScreenPlan, DrawsTheColumnsOfTheWindow) {
  Canvas canvas(80);
  for (int col = 0; col < 80; ++col)
    canvas.cell(0, col) = {U'A' + static_cast<char32_t>(col % 26), kPcColours[15], kPcColours[0]};
  CbmPlanOptions o = plan_options(40);
  o.first_column = 20;
  o.last_column = 29;
  const CbmScreenPlan plan = plan_cbm_screen(canvas, o);
  EXPECT_EQ(plan.at(0, 0), printed(97 + 20, false, kWhite));  // U
  EXPECT_EQ(plan.at(0, 9), printed(97 + 3, false, kWhite));   // D
  EXPECT_TRUE(plan.at(0, 10).blank());
  EXPECT_EQ(plan.cells_lost, 70u);
}

// A plan of one row per string: each character a cell, capitals reversed,
// the digit before a run its colour.
CbmScreenPlan plan_of(const std::vector<std::string>& rows, int width) {
  CbmScreenPlan plan;
  plan.width = width;
  plan.rows = static_cast<int>(rows.size());
  plan.cells.assign(rows.size() * static_cast<std::size_t>(width), CbmCell{});
  for (int row = 0; row < plan.rows; ++row) {
    int colour = kWhite;
    int col = 0;
    for (const char c : rows[static_cast<std::size_t>(row)]) {
      if (c >= '0' && c <= '9') {
        colour = c - '0';
        continue;
      }
      CbmCell& cell = plan.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(col++)];
      if (c == ' ') continue;
      const bool capital = c >= 'A' && c <= 'Z';
      cell = printed(static_cast<std::uint8_t>(capital ? c + 32 : c), capital, colour);
    }
  }
  return plan;
}

struct WriteCase {
  const char* what;
  std::vector<std::string> rows;
  ByteString text;
};

TEST(CbmScreenWriter, WritesOnlyWhatChanges) {
  const std::vector<WriteCase> cases = {
      {"one colour code for a run",
       {"ab"},
       "\x05"
       "ab"},
      {"a code where the colour changes",
       {"ab2c"},
       "\x05"
       "ab\x1c"
       "c"},
      {"a short row ends with CR, the last row with nothing",
       {"a", "b"},
       "\x05"
       "a\rb"},
      {"a full last row ends by an insert, never wrapping",
       {"ab2c3d"},
       "\x05"
       "ab\x9f"
       "d\x9d\x1c\x94"
       "c"},
      {"a full row wraps by itself",
       {"abcd", "e"},
       "\x05"
       "abcde"},
      {"trailing blanks and blank rows are left out",
       {"a   ", "", "b  ", "", ""},
       "\x05"
       "a\r\rb"},
      {"a blank inside a row is a space in any colour",
       {"a 2b"},
       "\x05"
       "a \x1c"
       "b"},
      {"reverse in runs, again after a CR",
       {"ABc", "A"},
       "\x12\x05"
       "ab\x92"
       "c\r\x12"
       "a"},
      {"reverse goes on across a wrap",
       {"abcD", "E"},
       "\x05"
       "abc\x12"
       "de"},
      {"a blank ends reverse",
       {"A B"},
       "\x12\x05"
       "a\x92 \x12"
       "b"},
      {"a code after an open quote closes it first",
       {"\"2a"},
       "\x05\"\"\x9d\x1c"
       "a"},
      {"two quotes need nothing",
       {"\"\"2a"},
       "\x05\"\"\x1c"
       "a"},
  };
  for (const WriteCase& c : cases) {
    const CbmScreenPlan plan = plan_of(c.rows, 4);
    EXPECT_EQ(write_cbm_screen(plan, false), c.text) << c.what;
    EXPECT_EQ(screen_difference(plan, write_cbm_screen(plan, true)), "") << c.what;
  }
  EXPECT_EQ(write_cbm_screen(plan_of({"a"}, 4), true),
            "\x93\x05"
            "a");
}

}  // namespace
}  // namespace ansi

#include "screen/cbm_screen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

// Byte names for the cases, as the machine's codes are.
constexpr char kCr = 13, kDown = 17, kRvsOn = 18, kHome = 19, kDel = 20, kRight = 29;
constexpr char kRed = 28;
constexpr auto kUp = static_cast<char>(145), kLeft = static_cast<char>(157),
               kClr = static_cast<char>(147), kInst = static_cast<char>(148),
               kRvsOff = static_cast<char>(146), kShiftCr = static_cast<char>(141),
               kGraphics = static_cast<char>(142);

Screen printed(const std::string& bytes, ScrollObserver* observer = nullptr, int rows = 25) {
  ScreenShape shape;
  shape.rows = rows;
  Screen screen(shape, observer);
  for (const char c : bytes) screen.print(static_cast<std::uint8_t>(c));
  return screen;
}

// A row as the cases write it: the PETSCII code of each cell's glyph (letters,
// digits and punctuation as they were printed), a reverse cell's letter in
// lower case and a reverse space as '#'; trailing blanks left out.
std::string row_text(std::span<const Cell> row) {
  std::string text;
  for (const Cell& cell : row) {
    char c = static_cast<char>(petscii_of_screen_code(cell.code));
    if (cell.reverse())
      c = c == ' ' ? '#' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : '~');
    text += c;
  }
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string row_text(const Screen& s, int r) {
  return row_text(s.row(r));
}

struct LayoutCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> rows;  // the first rows; the rest must be blank
  int cursor_row;
  int cursor_column;
};

TEST(Screen, EditorRules) {
  const std::string a40(40, 'A');
  const std::vector<LayoutCase> cases = {
      {"printable moves right", "HELLO", {"HELLO"}, 0, 5},
      {"wrap links a second row", a40 + "B", {a40, "B"}, 1, 1},
      {"CR after 40 leaves an empty row", a40 + kCr + "B", {a40, "", "B"}, 2, 1},
      {"past 80 starts a new line", a40 + a40 + "C", {a40, a40, "C"}, 2, 1},
      {"shifted CR is a CR", std::string("A") + kShiftCr + "B", {"A", "B"}, 1, 1},
      {"left then overwrite", std::string("AB") + kLeft + kLeft + "C", {"CB"}, 0, 1},
      {"down keeps the column", std::string("A") + kDown + "B", {"A", " B"}, 1, 2},
      {"up at the top does nothing", std::string("A") + kUp + "B", {"AB"}, 0, 2},
      {"right at the row's end goes on below",
       std::string(39, ' ') + kRight + "X",
       {"", "X"},
       1,
       1},
      {"left at column 0 goes to the row above",
       std::string("A") + kCr + kLeft + "Z",
       {"A" + std::string(38, ' ') + "Z"},
       1,
       0},
      {"home", std::string("ABC") + kHome + "X", {"XBC"}, 0, 1},
      {"clear", std::string("ABC") + kCr + "DEF" + kClr + "X", {"X"}, 0, 1},
      {"delete pulls the line left", std::string("ABC") + kLeft + kDel, {"AC"}, 0, 1},
      {"delete at the line's start does nothing", std::string(1, kDel) + "A", {"A"}, 0, 1},
      {"delete across the link",
       a40 + "BC" + kLeft + kLeft + kDel,
       {std::string(39, 'A') + "B", "C"},
       0,
       39},
      {"insert opens a space", std::string("ABC") + kLeft + kLeft + kInst + "X", {"AXBC"}, 0, 2},
      {"insert on the bottom row shifts within it",
       std::string(24, kCr) + std::string(38, 'A') + "Z" + kLeft + kInst + "Y",
       {"", "", "", "", "",
        "", "", "", "", "",
        "", "", "", "", "",
        "", "", "", "", "",
        "", "", "", "", std::string(38, 'A') + "YZ"},
       24,
       39},
      {"insert into a linked row",
       a40 + kCr + kUp + kUp + kInst,
       {" " + std::string(39, 'A'), "A"},
       0,
       0},
      {"insert into a full line does nothing",
       a40 + a40 + kUp + kUp + kInst + "X",
       {"X" + std::string(39, 'A'), a40},
       0,
       1},
      {"insert count shows control codes",
       std::string("AB") + kLeft + kInst + kRvsOn + kDown,
       {"ArB"},
       1,
       2},
      {"quote mode shows control codes",
       std::string("\"") + kRvsOn + kDown + "\"" + kDown + "A",
       {"\"rq\"", "    A"},
       1,
       5},
      {"quote mode lets delete act", std::string("\"A") + kDel + "B", {"\"B"}, 0, 2},
      {"CR ends quote mode", std::string("\"") + kCr + kDown + "A", {"\"", "", "A"}, 2, 1},
      {"reverse on and off", std::string(1, kRvsOn) + "A " + kRvsOff + "B", {"a#B"}, 0, 3},
      {"CR ends reverse", std::string(1, kRvsOn) + "A" + kCr + "B", {"a", "B"}, 1, 1},
      {"codes without effect",
       std::string("A") + '\x08' + '\x09' + '\x07' + '\x00' + "B",
       {"AB"},
       0,
       2},
      // The rules below are the machine's editor as its KERNAL listing has them.
      // A printed line that wraps links the row below as it stands (its cells
      // kept, the row after it a line of its own); only typed keys push rows down.
      {"a printed wrap links the row below, keeping it",
       std::string("A") + kCr + "BC" + kHome + std::string(41, 'X'),
       {std::string(40, 'X'), "XC"},
       1,
       1},
      {"a wrap onto a linked row cuts that line in two",
       std::string(1, kCr) + std::string(41, 'L') + kHome + std::string(41, 'X') + kCr + "Y",
       {std::string(40, 'X'), "X" + std::string(39, 'L'), "Y"},
       2,
       1},
      // INST acts even while inserts are pending (the codes from 128 test quote
      // mode, then INST, then the insert count).
      {"insert while inserts are pending",
       std::string("AB") + kLeft + kLeft + kInst + kInst + "X",
       {"X AB"},
       0,
       1},
      // The line's last cell not a space: the line grows by a row, the rows
      // below moving down.
      {"insert grows a full one-row line",
       std::string(39, 'M') + kCr + "BELOW" + kHome + kInst + kInst + "Z",
       {"Z " + std::string(38, 'M'), "M", "BELOW"},
       0,
       1},
      {"insert on the line's last cell grows it",
       std::string(1, kCr) + "BELOW" + kHome + std::string(39, kRight) + kInst,
       {"", "", "BELOW"},
       0,
       39},
      // On a line of two rows that is full INST does nothing, and the insert
      // count stays: RED then acts, and X prints in red.
      {"insert into a full line leaves the count",
       a40 + a40 + kUp + kUp + kInst + kRed + "X",
       {"X" + std::string(39, 'A'), a40},
       0,
       1},
      // DEL at the start of a line below the top backs into the last cell of
      // the row above and blanks it.
      {"delete at a line's start moves to the row above's end",
       std::string("A") + kCr + kDel + "X",
       {"A" + std::string(38, ' ') + "X"},
       1,
       0},
      {"delete at a line's start backs into the row above",
       std::string("AB") + kCr + "C" + kLeft + kDel + "X",
       {"AB" + std::string(37, ' ') + "X", "C"},
       1,
       0},
      {"delete at a line's start blanks the row above's last cell",
       std::string(39, 'K') + kHome + kInst + kCr + kDel,
       {" " + std::string(38, 'K'), ""},
       0,
       39},
      // Quote mode ends while inserts are pending: the quote opens it, the
      // pending insert ends it, and RED then acts instead of showing.
      {"pending inserts end quote mode",
       std::string("AB") + kLeft + kLeft + kInst + kInst + "\"Z" + kRed + "Q",
       {"\"ZQB"},
       0,
       3},
      // CR ends insert mode: DOWN then moves the cursor.
      {"CR ends insert mode",
       std::string("AB") + kLeft + kInst + kCr + kDown + "X",
       {"A B", "", "X"},
       2,
       1},
      // After CLR every row is a line of its own: row 1 was linked to row 0,
      // and is free again to link row 2 when printing wraps off it, so DEL at
      // row 2's start pulls Y up into row 1.
      {"CLR makes every row a line of its own",
       std::string(41, 'L') + kClr + kDown + std::string(40, 'X') + "Y" + kLeft + kDel,
       {"", std::string(39, 'X') + "Y"},
       1,
       39},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Screen s = printed(c.bytes);
    for (int r = 0; r < s.rows(); ++r) {
      const std::string want = r < static_cast<int>(c.rows.size()) ? c.rows[r] : "";
      EXPECT_EQ(row_text(s, r), want) << "row " << r;
    }
    EXPECT_EQ(s.cursor_row(), c.cursor_row);
    EXPECT_EQ(s.cursor_column(), c.cursor_column);
  }
}

TEST(Screen, QuotedCodesAreTheirReverseGlyphs) {
  // In quote mode CLR shows as a reverse heart (screen code 83) and RVS ON as
  // a reverse R (18); both then leave the screen and the modes alone.
  const Screen s = printed(std::string("\"") + kClr + kRvsOn + kRed);
  EXPECT_EQ(s.cell(0, 1).code, 83 | 0x80);
  EXPECT_EQ(s.cell(0, 2).code, 18 | 0x80);
  EXPECT_EQ(s.cell(0, 3).code, 28 | 0x80);
  EXPECT_FALSE(s.reverse_mode());
  EXPECT_EQ(s.colour(), cbm_palette::kStartText);
  EXPECT_TRUE(s.quote_mode());
}

TEST(Screen, QuoteModeCanBeKeptOff) {
  ScreenShape shape;
  shape.quote_mode = false;
  Screen s(shape);
  for (const char c : std::string("\"") + kRed + "A") s.print(static_cast<std::uint8_t>(c));
  EXPECT_FALSE(s.quote_mode());
  EXPECT_EQ(s.cell(0, 1).code, 1);
  EXPECT_EQ(s.cell(0, 1).colour, 2);
}

TEST(Screen, ColoursAndCharacterSet) {
  // The 16 colour codes in the order of the colours' numbers, as the KERNAL's
  // colour table lists them: each prints the next letter in its colour.
  constexpr std::uint8_t kColourCodes[16] = {0x90, 0x05, 0x1C, 0x9F, 0x9C, 0x1E, 0x1F, 0x9E,
                                             0x81, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B};
  std::string bytes;
  for (int i = 0; i < 16; ++i) {
    bytes += static_cast<char>(kColourCodes[i]);
    bytes += static_cast<char>('A' + i);
  }
  const Screen s = printed(bytes + kGraphics);
  EXPECT_EQ(row_text(s, 0), "ABCDEFGHIJKLMNOP");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(s.cell(0, i).colour, i) << "colour " << i;
  EXPECT_EQ(s.colour(), 15);
  EXPECT_EQ(s.charset(), CbmCharset::graphics);
  EXPECT_EQ(printed(std::string(1, kGraphics) + '\x0e').charset(), CbmCharset::text);
}

TEST(Screen, ClearedRowsTakeTheColourOfTheClear) {
  // A clear blanks every row in the colour it was given in, also the rows drawn
  // on only after the colour changed, and the rows never drawn on since.
  const Screen s = printed(std::string("ABC") + kCr + "DEF" + kRed + kClr + '\x05' + kDown + "A");
  EXPECT_EQ(row_text(s, 0), "");
  EXPECT_EQ(row_text(s, 1), "A");
  EXPECT_EQ(s.cell(1, 0).colour, 1);
  EXPECT_EQ(s.cell(1, 1).colour, 2);
  EXPECT_EQ(s.cell(0, 0).colour, 2);
  EXPECT_EQ(s.cell(24, 39).colour, 2);
  for (int r = 0; r < s.rows(); ++r) EXPECT_FALSE(s.continues(r));
}

class Recorder final : public ScrollObserver {
 public:
  void scrolled_off(std::span<const Cell> row, CbmCharset) override {
    rows.push_back(row_text(row));
  }
  std::vector<std::string> rows;
};

// Every row that scrolls off, cell by cell, and its character set.
class RowLog final : public ScrollObserver {
 public:
  void scrolled_off(std::span<const Cell> row, CbmCharset set) override {
    rows.emplace_back(row.begin(), row.end());
    sets.push_back(set);
  }
  std::vector<std::vector<Cell>> rows;
  std::vector<CbmCharset> sets;
};

TEST(Screen, ScrollingHandsTheTopRowsOff) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> gone;
    std::string top;  // row 0 afterwards
    std::string bottom;
  };
  std::string lines;
  for (char c = 'A'; c <= 'Z'; ++c) lines += std::string(1, c) + kCr;  // 26 lines
  std::string downs(30, kDown);
  const std::vector<Case> cases = {
      {"CR on the last row", lines, {"A", "B"}, "C", ""},
      {"down on the last row", "X" + downs, {"X", "", "", "", "", ""}, "", ""},
      // The bottom right corner: the last row links a new one, so the screen
      // scrolls, as on the machine.
      {"the bottom right corner", std::string(24, kCr) + std::string(40, 'Q'), {""}, "", ""},
      // A link left from before a CLR is gone: the 25th line scrolls "A" off
      // alone, not "A" and "B" as one line.
      {"rows linked before a CLR",
       std::string(41, 'L') + kClr + lines.substr(0, 50),
       {"A"},
       "B",
       ""},
      // A top logical line of two rows scrolls off whole.
      {"a linked top line",
       std::string(41, 'L') + std::string(24, kCr),
       {std::string(40, 'L'), "L"},
       "",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder recorder;
    const Screen s = printed(c.bytes, &recorder);
    EXPECT_EQ(recorder.rows, c.gone);
    EXPECT_EQ(row_text(s, 0), c.top);
    EXPECT_EQ(row_text(s, s.rows() - 1), c.bottom);
  }
  // Past the corner the 40 Qs stand on the second row from the bottom, the
  // cursor on the linked row below them.
  const Screen corner = printed(std::string(24, kCr) + std::string(40, 'Q'));
  EXPECT_EQ(row_text(corner, 23), std::string(40, 'Q'));
  EXPECT_TRUE(corner.continues(24));
  EXPECT_EQ(corner.cursor_row(), 24);
}

TEST(Screen, PrintingARunIsPrintingEachByte) {
  // The real screens, random bytes weighted towards the codes that act
  // (quotes, inserts, reverse, moves), and text as files have it (long runs of
  // letters across the rows' ends, colour and reverse codes among them, in and
  // out of quote mode), at both widths and with quote mode kept off too: the
  // runs' fast path must leave every cell, the cursor, the modes and the rows
  // that scrolled off as byte after byte does.
  std::vector<std::string> inputs;
  for (const auto& path : testing::corpus_screens()) inputs.push_back(testing::file_bytes(path));
  std::mt19937 rng(18);
  const std::string acting = "\"\x12\x92\x94\x14\x11\x91\x1d\x9d\x0d\x8d\x93\x13\x1c";
  for (int n = 0; n < 20; ++n) {
    std::string bytes;
    for (int i = 0; i < 5000; ++i) {
      bytes += rng() % 4 == 0 ? acting[rng() % acting.size()] : static_cast<char>(rng() % 256);
    }
    inputs.push_back(bytes);
  }
  // Colours, reverse on and off, CR, the quote, INST and DEL, cursor moves.
  const std::string sparse = "\x05\x1c\x9e\x1f\x90\x81\x12\x92\x0d\x0d\"\x94\x14\x11\x91\x1d\x93";
  for (int n = 0; n < 12; ++n) {
    std::string bytes;
    const unsigned one_in = 8 + n * 6;  // from dense codes to long runs
    for (int i = 0; i < 8000; ++i) {
      const unsigned pick = rng() % 100;
      bytes += rng() % one_in == 0 ? sparse[rng() % sparse.size()]
               : pick < 75         ? static_cast<char>('A' + rng() % 26)
               : pick < 90         ? ' '
                                   : static_cast<char>(160 + rng() % 96);
    }
    inputs.push_back(bytes);
  }
  for (const int width : {40, 80}) {
    for (const bool quotes : {true, false}) {
      for (const std::string& bytes : inputs) {
        ScreenShape shape;
        shape.width = width;
        shape.quote_mode = quotes;
        RowLog one_log, each_log;
        Screen one(shape, &one_log), each(shape, &each_log);
        testing::print_all(one, bytes);
        for (const char c : bytes) each.print(static_cast<std::uint8_t>(c));
        for (int r = 0; r < one.rows(); ++r) {
          ASSERT_TRUE(std::equal(one.row(r).begin(), one.row(r).end(), each.row(r).begin()));
          ASSERT_EQ(one.continues(r), each.continues(r));
        }
        ASSERT_EQ(one_log.rows, each_log.rows);
        ASSERT_EQ(one_log.sets, each_log.sets);
        ASSERT_EQ(one.cursor_row(), each.cursor_row());
        ASSERT_EQ(one.cursor_column(), each.cursor_column());
        ASSERT_EQ(one.quote_mode(), each.quote_mode());
        ASSERT_EQ(one.insert_count(), each.insert_count());
        ASSERT_EQ(one.reverse_mode(), each.reverse_mode());
        ASSERT_EQ(one.colour(), each.colour());
        ASSERT_EQ(one.charset(), each.charset());
        // What holds of every screen: the cursor on it, the top row starting a
        // logical line, no logical line longer than two rows.
        ASSERT_TRUE(one.cursor_row() >= 0 && one.cursor_row() < one.rows());
        ASSERT_TRUE(one.cursor_column() >= 0 && one.cursor_column() < one.width());
        ASSERT_FALSE(one.continues(0));
        for (int r = 1; r < one.rows(); ++r) ASSERT_FALSE(one.continues(r) && one.continues(r - 1));
      }
    }
  }
}

TEST(Screen, ALineAsTallAsTheScreenScrollsOffWhole) {
  // Two rows linked into one line fill a screen of two rows; past its end the
  // whole line scrolls off and the cursor starts the next line at the top.
  ScreenShape shape;
  shape.rows = 2;
  Recorder recorder;
  Screen s(shape, &recorder);
  for (int i = 0; i < 80; ++i) s.print('Z');
  EXPECT_EQ(recorder.rows, (std::vector<std::string>{std::string(40, 'Z'), std::string(40, 'Z')}));
  EXPECT_EQ(s.cursor_row(), 0);
  EXPECT_EQ(s.cursor_column(), 0);
  s.print('A');
  EXPECT_EQ(row_text(s, 0), "A");
}

TEST(Screen, EightyColumnsAndOtherHeights) {
  ScreenShape shape;
  shape.width = 80;
  shape.rows = 3;
  Screen s(shape);
  for (int i = 0; i < 81; ++i) s.print('W');
  s.print(13);
  s.print('E');
  EXPECT_EQ(row_text(s, 0), std::string(80, 'W'));
  EXPECT_EQ(row_text(s, 1), "W");
  EXPECT_EQ(row_text(s, 2), "E");
  s.print(13);  // past the last row: the linked top line scrolls off
  EXPECT_EQ(row_text(s, 0), "E");
  EXPECT_EQ(s.cursor_row(), 1);
}

}  // namespace
}  // namespace cbm_screen

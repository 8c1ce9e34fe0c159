#include "ansi/ansi_screen_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/pc_colours.h"
#include "ansi/sauce.h"

namespace ansi {
namespace {

constexpr int kBlack = 0, kWhite = 1, kRed = 2, kBlue = 6, kLightBlue = 14, kGrey2 = 12;

AnsiWriteOptions options(int background = kBlack, bool fit = false) {
  AnsiWriteOptions o;
  o.background = background;
  o.fit = fit;
  o.stand_in = [](std::uint8_t, CbmCharset) -> std::uint8_t { return '#'; };
  return o;
}

// The text of one written screen, its rows given as CBM cells.
ByteString written(const std::vector<std::vector<CbmCell>>& rows, const AnsiWriteOptions& o,
                   CbmCharset set = CbmCharset::text) {
  AnsiScreenWriter writer(o);
  ByteString out;
  for (const auto& row : rows) writer.write_row(row, set, out);
  writer.finish(out);
  return out;
}

// The text before the Ctrl-Z, the reset at the start left out.
ByteString text_of(const ByteString& file) {
  ByteString text(split_screen_file(file).text);
  EXPECT_TRUE(text.starts_with("\x1b[0m"));
  return text.substr(4);
}

CbmCell glyph(std::uint8_t code, int colour, bool reverse = false) {
  return CbmCell::from_petscii(code, reverse, colour);
}

TEST(AnsiScreenWriter, ColoursReverseVideoAndTheShortestWayOverBlack) {
  struct Case {
    const char* what;
    std::vector<std::vector<CbmCell>> rows;
    AnsiWriteOptions o;
    ByteString text;
  };
  const CbmCell blank{};
  std::vector<CbmCell> gap = {glyph('A', kWhite)};
  gap.insert(gap.end(), 9, blank);
  gap.push_back(glyph('B', kWhite));
  const std::vector<Case> cases = {
      {"white on black: bright white, the letters as ASCII's",
       {{glyph('H', kWhite), glyph('I', kWhite)}},
       options(),
       "\x1b[1mhi\x1b[0m"},
      {"a reverse cell: its colour around the glyph, the background in it",
       {{glyph('A', kRed, true), blank, glyph('B', kRed)}},
       options(),
       "\x1b[30;41ma\x1b[C\x1b[31;40mb\x1b[0m"},
      {"a short gap of black in blanks, a long one by a cursor forward",
       {{glyph('A', kWhite), blank, blank, glyph('B', kWhite)}, gap},
       options(),
       "\x1b[1ma  b\r\na\x1b[9Cb\x1b[0m"},
      {"on another background every cell is painted, a blank in its colour only",
       {{glyph('A', kLightBlue), blank}},
       options(kBlue),
       "\x1b[1;34;44ma \x1b[0m"},
      {"bright to dim needs a reset; a bright background is blink (iCE colours)",
       {{glyph('A', kWhite), glyph('B', kGrey2, true), glyph('C', kRed)}},
       options(),
       "\x1b[1ma\x1b[0;5;30mb\x1b[0;31mc\x1b[0m"},
      {"blank rows and trailing black are left out, a CR LF each",
       {{glyph('A', kRed), blank}, {blank}, {glyph('B', kRed)}},
       options(),
       "\x1b[31ma\r\n\r\nb\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(written(c.rows, c.o)), c.text) << c.what;
  }
}

TEST(AnsiScreenWriter, GlyphsInCodePage437TheControlGlyphsAndStandIns) {
  // The graphics set's heart is a control byte's glyph on the PC; its ball
  // (•) is too, but of the bell, which the PC acts on: the ball and the
  // quadrant take their stand-ins; the line ─ is code page 437's.
  const std::vector<CbmCell> row = {glyph(115, kWhite), glyph(113, kWhite), glyph(96, kWhite),
                                    glyph(172, kWhite)};
  EXPECT_EQ(text_of(written({row}, options(), CbmCharset::graphics)), "\x1b[1m\x03#\xc4#\x1b[0m");
  // UTF-8: each glyph itself.
  AnsiWriteOptions utf8 = options();
  utf8.utf8 = true;
  EXPECT_EQ(text_of(written({row}, utf8, CbmCharset::graphics)),
            "\x1b[1m\xe2\x99\xa5\xe2\x80\xa2\xe2\x94\x80\xe2\x96\x97\x1b[0m");
}

TEST(AnsiScreenWriter, AFullRowWrapsByItselfAndFitSplitsTheBlocks) {
  // 40 cells made 80 by --fit; the last shows in both halves, so the row
  // fills the 80 columns and no CR LF follows it.
  std::vector<CbmCell> full(40, glyph('X', kWhite));
  // ▖ (187) and ▝ (188): the lower left and upper right quarters.
  full[0] = glyph(187, kWhite);
  full[1] = glyph(188, kWhite);
  full[2] = glyph(160, kWhite, true);  // a solid cell
  full[39] = glyph(162, kWhite);       // ▄
  const ByteString text = text_of(written({full, {glyph('Y', kWhite)}}, options(kBlack, true)));
  ByteString want = "\x1b[1m\xdc  \xdf\x1b[5;47m  \x1b[0;1m";
  for (int i = 3; i < 39; ++i) want += "x ";
  want += "\xdc\xdcy\x1b[0m";
  EXPECT_EQ(text, want);
}

// After a full row, DOS has the cursor on the next row and a VT100-like
// terminal keeps it at column 80 until a glyph comes: a cursor move or a CR LF
// there would put what follows in different places, so the next row starts
// with a glyph, a blank where it starts on black.
TEST(AnsiScreenWriter, ARowAfterAFullRowStartsWithAGlyph) {
  // ▄ (162) shows in both halves of its two PC cells.
  const std::vector<CbmCell> full(40, glyph(162, kWhite));
  const CbmCell blank{};
  std::vector<CbmCell> indented(5, blank);
  indented.push_back(glyph('Y', kWhite));
  ByteString blocks;
  for (int i = 0; i < 80; ++i) blocks += '\xdc';
  struct Case {
    const char* what;
    std::vector<std::vector<CbmCell>> rows;
    ByteString text;
  };
  const std::vector<Case> cases = {
      {"a row that starts on black", {full, indented}, "\x1b[1m" + blocks + " \x1b[9Cy\x1b[0m"},
      {"an empty row, then a row",
       {full, {}, {glyph('Z', kWhite)}},
       "\x1b[1m" + blocks + " \r\nz\x1b[0m"},
      {"a row that starts with a glyph",
       {full, {glyph('Y', kWhite)}},
       "\x1b[1m" + blocks + "y\x1b[0m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text_of(written(c.rows, options(kBlack, true))), c.text) << c.what;
  }
}

TEST(AnsiScreenWriter, TheSauceRecordSaysWhatThePcNeeds) {
  const ByteString plain = written({{glyph('A', kWhite)}, {glyph('B', kWhite)}}, options());
  const ScreenFile file = split_screen_file(plain);
  ASSERT_TRUE(file.sauce);
  EXPECT_EQ(file.sauce->width, 80);
  EXPECT_FALSE(file.sauce->ice_colours);
  const ByteView record = ByteView(plain).substr(plain.size() - 128);
  EXPECT_EQ(record.substr(0, 7), "SAUCE00");
  EXPECT_EQ(static_cast<unsigned char>(record[98]), 2u);  // rows
  EXPECT_EQ(record.substr(106, 8), ByteView("IBM VGA\0", 8));
  // The size of the text before the Ctrl-Z.
  const auto size = static_cast<std::size_t>(static_cast<unsigned char>(record[90]) |
                                             (static_cast<unsigned char>(record[91]) << 8));
  EXPECT_EQ(size, file.text.size());
  EXPECT_EQ(plain[size], '\x1a');

  const ByteString ice = written({{glyph('A', kGrey2, true)}}, options());
  ASSERT_TRUE(split_screen_file(ice).sauce);
  EXPECT_TRUE(split_screen_file(ice).sauce->ice_colours);
}

TEST(PcColourOfCbm, IsTheNearestInCielabOfThoseThatReadBack) {
  // The rule the table was worked out by, worked out again.
  for (int c = 0; c < 16; ++c) {
    const Lab wanted = to_lab(cbm_palette::kColours[static_cast<std::size_t>(c)].rgb);
    int best = -1;
    bool best_returns = false;
    for (int p = 0; p < 16; ++p) {
      const Rgb pc = kPcColours[static_cast<std::size_t>(p)];
      const bool returns = nearest_cbm_colour(pc) == c;
      if (best >= 0 && best_returns && !returns) continue;
      if (best < 0 || (returns && !best_returns) ||
          lab_distance(wanted, to_lab(pc)) <
              lab_distance(wanted, to_lab(kPcColours[static_cast<std::size_t>(best)]))) {
        best = p;
        best_returns = returns;
      }
    }
    EXPECT_EQ(pc_colour_of_cbm(c), best) << "CBM colour " << c;
  }
}

TEST(PcColourOfCbm, TheNearestThatReadsBackWhereOneDoes) {
  int back = 0;
  for (int c = 0; c < 16; ++c) {
    const int pc = pc_colour_of_cbm(c);
    if (nearest_cbm_colour(kPcColours[static_cast<std::size_t>(pc)]) == c) ++back;
  }
  EXPECT_EQ(back, 14);
  EXPECT_EQ(pc_colour_of_cbm(kRed), 1);    // not the dark grey nearest of all
  EXPECT_EQ(pc_colour_of_cbm(kBlack), 0);  // black
  EXPECT_EQ(pc_colour_of_cbm(kWhite), 15);
}

}  // namespace
}  // namespace ansi

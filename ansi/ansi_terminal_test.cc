#include "ansi/ansi_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ansi/screen_text.h"
#include "chars/cp437.h"

namespace ansi {
namespace {

Canvas draw(const std::string& bytes, ScreenRules rules = {}) {
  AnsiTerminal terminal(rules);
  EXPECT_TRUE(terminal.write(decode_cp437_screen(bytes)));
  return terminal.canvas();
}

// The glyphs of every row, trailing spaces left out, as UTF-8.
std::vector<std::string> rows_of(const Canvas& canvas) {
  std::vector<std::string> rows;
  for (int row = 0; row < canvas.rows(); ++row) {
    std::string text;
    for (int col = 0; col < canvas.width(); ++col) append_utf8(text, canvas.at(row, col).glyph);
    text.erase(text.find_last_not_of(' ') + 1);
    rows.push_back(text);
  }
  return rows;
}

struct Layout {
  const char* what;
  std::string bytes;
  std::vector<std::string> rows;
};

const std::string kCsi = "\x1b[";
const std::string kFull(80, 'A');

TEST(AnsiTerminal, PlacesGlyphsAsThePcConsoleDoes) {
  const std::vector<Layout> cases = {
      {"a full row wraps at once: the CR LF after it leaves an empty row",
       kFull + "\r\nB",
       {kFull, "", "B"}},
      {"a full row then a glyph", kFull + "B", {kFull, "B"}},
      {"LF alone starts a new line at the first column", "AB\nC", {"AB", "C"}},
      {"CR alone goes back to the first column", "AB\rC", {"CB"}},
      {"cursor back, down, up, forward",
       "ABCDE" + kCsi + "2DX" + kCsi + "BY" + kCsi + "AZ" + kCsi + "3CW",
       {"ABCXEZ   W", "    Y"}},
      {"cursor back stops at the first column", "\r" + kCsi + "5DX", {"X"}},
      {"position by CUP and HVP, counted from 1",
       kCsi + "3;5HX" + kCsi + "2;2fY",
       {"", " Y", "    X"}},
      {"CUP without numbers is home", "\r\n\r\nAB" + kCsi + "HZ", {"Z", "", "AB"}},
      {"huge numbers are the largest",
       "AB" + kCsi + "123456789012345678901234567890DC" + kCsi + "2;000000000000000000003HD",
       {"CB", "  D"}},
      {"the screen has no bottom", "A" + kCsi + "5BB", {"A", "", "", "", "", " B"}},
      {"forward past the last column goes to the next row", "A" + kCsi + "100CB", {"A", "B"}},
      {"forward by the width from the first column too, as the art scene's renderer draws it",
       kCsi + "80CX",
       {"", "X"}},
      {"forward onto the last column stays in the row",
       std::string(70, '.') + kCsi + "9CB",
       {std::string(70, '.') + "         B"}},
      {"save and restore the place", "AB" + kCsi + "s\r\nCD" + kCsi + "uE", {"ABE", "CD"}},
      {"ESC 7 and ESC 8 save and restore too",
       "AB\x1b"
       "7\r\nCD\x1b"
       "8E",
       {"ABE", "CD"}},
      {"clear screen erases the rows and homes the cursor", "AB\r\nCD" + kCsi + "2JE", {"E", ""}},
      {"erase to the line's end", "ABCDE" + kCsi + "3D" + kCsi + "KZ", {"ABZ"}},
      {"erase to the line's start", "ABCDE" + kCsi + "3D" + kCsi + "1KZ", {"  ZDE"}},
      {"erase the line", "ABCDE" + kCsi + "3D" + kCsi + "2KZ", {"  Z"}},
      {"erase below",
       "ABCDE\r\nABCDE\r\nABCDE" + kCsi + "2A" + kCsi + "3D" + kCsi + "JZ",
       {"ABZ", "", ""}},
      {"erase above", "ABCDE\r\nABCDE" + kCsi + "3D" + kCsi + "1JZ", {"", "  ZDE"}},
      {"tab to the next stop of eight", "A\tB", {"A       B"}},
      {"backspace", "AB\bC", {"AC"}},
      {"the bell shows nothing; other controls are their glyphs", "\x07\x01\x03\x1a", {"☺♥→"}},
      {"NUL is a blank", std::string("A\0B", 3), {"A B"}},
      {"private modes, strings and unknown sequences are left out whole",
       kCsi + "?7h" + kCsi +
           "=1hA\x1b]0;title\x07"
           "B" +
           kCsi + "5nC\x1b(BD",
       {"ABCD"}},
      {"a broken sequence is dropped up to the byte that broke it", kCsi + "1;3\xB0X", {"░X"}},
      {"a sequence runs to its final byte, whatever order its bytes are in",
       kCsi + "1;-2mX" + kCsi + " 1;mY",
       {"XY"}},
      {"a lone ESC at the end", "A\x1b", {"A"}},
      {"BBS music is left out up to its SO",
       "A" + kCsi +
           "MFT120O2C\x0e"
           "B" +
           kCsi + "M\x01",
       {"AB☺"}},
      {"an endless sequence is left out whole", "A" + kCsi + std::string(5000, '1') + "mB", {"AB"}},
  };
  for (const Layout& c : cases) {
    EXPECT_EQ(rows_of(draw(c.bytes)), c.rows) << c.what;
  }
}

struct Colours {
  const char* what;
  std::string sgr;  // the sequences before the glyph X
  bool ice;
  int fg;  // the PC colours (0-15) X is seen in
  int bg;
};

TEST(AnsiTerminal, ColoursAsThePcShowsThem) {
  const std::vector<Colours> cases = {
      {"the default", "", false, 7, 0},
      {"30-37 and 40-47", kCsi + "31;44m", false, 1, 4},
      {"bold brightens the foreground, in either order", kCsi + "1;31m", false, 9, 0},
      {"bold after the colour", kCsi + "32m" + kCsi + "1m", false, 10, 0},
      {"bold of the default colour is white", kCsi + "1m", false, 15, 0},
      {"reset ends bold", kCsi + "1m" + kCsi + "0;31m", false, 1, 0},
      {"reset without a number", kCsi + "1;31;44m" + kCsi + "m", false, 7, 0},
      {"blink without iCE colours is not shown", kCsi + "5;31;44m", false, 1, 4},
      {"blink with iCE colours is the bright background", kCsi + "5;31;44m", true, 1, 12},
      {"reverse swaps", kCsi + "7;31;44m", false, 4, 1},
      {"reverse keeps bold with the glyph", kCsi + "1;7;32;41m", false, 9, 2},
      {"reverse of the defaults", kCsi + "7m", false, 0, 7},
      {"iCE blink with reverse: the bright background becomes the glyph's", kCsi + "5;7;37;44m",
       true, 12, 7},
      {"iCE blink and bold with reverse: neither brightens", kCsi + "1;5;7;37;44m", true, 4, 7},
      {"90-97 and 100-107", kCsi + "91;104m", false, 9, 12},
      {"39 and 49 are the defaults again", kCsi + "31;44m" + kCsi + "39;49m", false, 7, 0},
  };
  for (const Colours& c : cases) {
    const Canvas canvas = draw(c.sgr + "X", {80, c.ice, 100});
    ASSERT_EQ(canvas.rows(), 1) << c.what;
    EXPECT_EQ(canvas.at(0, 0).fg, kPcColours[static_cast<std::size_t>(c.fg)]) << c.what;
    EXPECT_EQ(canvas.at(0, 0).bg, kPcColours[static_cast<std::size_t>(c.bg)]) << c.what;
  }
}

TEST(AnsiTerminal, ColoursBeyondThePcsSixteen) {
  const Canvas canvas = draw(kCsi + "38;5;196mA" + kCsi + "0;48;5;244mB" + kCsi + "0;38;2;1;2;3mC" +
                             kCsi + "0m" + kCsi + "1;10;20;30tD" + kCsi + "0;40;50;60tE");
  EXPECT_EQ(canvas.at(0, 0).fg, (Rgb{255, 0, 0}));
  EXPECT_EQ(canvas.at(0, 1).bg, (Rgb{128, 128, 128}));
  EXPECT_EQ(canvas.at(0, 2).fg, (Rgb{1, 2, 3}));
  EXPECT_EQ(canvas.at(0, 3).fg, (Rgb{10, 20, 30}));
  EXPECT_EQ(canvas.at(0, 4).bg, (Rgb{40, 50, 60}));
}

TEST(AnsiTerminal, ErasesInTheCurrentBackground) {
  const Canvas canvas = draw("AB" + kCsi + "44m" + kCsi + "K");
  EXPECT_EQ(canvas.at(0, 1).bg, kPcColours[0]);
  EXPECT_EQ(canvas.at(0, 2).bg, kPcColours[4]);
  EXPECT_EQ(canvas.at(0, 79).bg, kPcColours[4]);
  // The whole screen too, as CSI J from the top does.
  const Canvas cleared = draw(kCsi + "44mab\r\n" + kCsi + "2J" + kCsi + "31mX");
  EXPECT_EQ(rows_of(cleared),
            rows_of(draw(kCsi + "44mab\r\n" + kCsi + "1;1H" + kCsi + "J" + kCsi + "31mX")));
  ASSERT_EQ(cleared.rows(), 1);
  EXPECT_EQ(cleared.at(0, 0).bg, kPcColours[4]);
  EXPECT_EQ(cleared.at(0, 79).bg, kPcColours[4]);
  EXPECT_EQ(cleared.at(0, 0).fg, kPcColours[1]);
}

TEST(AnsiTerminal, ErasesALineBelowTheRowsDrawn) {
  const Canvas canvas = draw(kCsi + "5B" + kCsi + "44m" + kCsi + "K");
  ASSERT_EQ(canvas.rows(), 6);
  EXPECT_TRUE(canvas.at(4, 0).default_background);
  EXPECT_EQ(canvas.at(5, 0).bg, kPcColours[4]);
  EXPECT_EQ(canvas.at(5, 79).bg, kPcColours[4]);
}

// An erase leaves blank rows in its colour; rows that come below them later are
// the PC's default again, and rows drawn over an erase hold their own cells.
TEST(AnsiTerminal, ErasedRowsKeepTheirColourAsTheScreenGrows) {
  const Canvas canvas = draw("AB\r\nCD\r\nEF" + kCsi + "2;2H" + kCsi + "44m" + kCsi + "J" + kCsi +
                             "0m" + kCsi + "6;1HX" + kCsi + "3;1HY");
  EXPECT_EQ(rows_of(canvas), (std::vector<std::string>{"AB", "C", "Y", "", "", "X"}));
  EXPECT_TRUE(canvas.at(1, 0).default_background);
  EXPECT_EQ(canvas.at(1, 1).bg, kPcColours[4]);
  EXPECT_EQ(canvas.at(2, 1).bg, kPcColours[4]);  // Y's row, drawn over the erase
  EXPECT_TRUE(canvas.at(2, 0).default_background);
  EXPECT_TRUE(canvas.at(3, 0).default_background);  // below the rows the erase reached
  // Erasing above, and the whole screen, blank every row drawn however many
  // times it is done.
  std::string storm = "A" + kCsi + "40;1HB" + kCsi + "42m";
  const std::string erases = kCsi + "1J" + kCsi + "J" + kCsi + "2J";
  for (int i = 0; i < 100; ++i) storm += erases;
  const Canvas stormed = draw(storm + "C");
  EXPECT_EQ(stormed.rows(), 40);
  EXPECT_EQ(rows_of(stormed)[0], "C");
  EXPECT_EQ(stormed.at(39, 0).bg, kPcColours[2]);
  EXPECT_EQ(stormed.at(39, 0).glyph, U' ');
}

// libvterm 0.1.4, once the drawing's library, overran its memory on a sequence of
// 17 parameters; the PC knows none longer than 16.
TEST(AnsiTerminal, LeavesOutASequenceOfMoreParametersThanThePcKnows) {
  AnsiTerminal terminal({});
  ASSERT_TRUE(terminal.write(decode_cp437_screen(kCsi + std::string(15, ';') + "31mA" + kCsi +
                                                 std::string(16, ';') + "32mB" + kCsi +
                                                 std::string(5000, ';') + "HC")));
  EXPECT_EQ(rows_of(terminal.canvas()), (std::vector<std::string>{"ABC"}));
  EXPECT_EQ(terminal.canvas().at(0, 1).fg, kPcColours[1]);
  EXPECT_EQ(terminal.sequences_too_long(), 2u);
}

// Sequences cut anywhere between two writes draw as they do whole.
TEST(AnsiTerminal, TakesTheTextInPieces) {
  const std::string bytes = "A" + kCsi + "31;44mB" + kCsi +
                            "MFT120O2C\x0e"
                            "C\x1b]0;title\x07" +
                            kCsi + "3;5HD" + kCsi + "MAB";
  const std::u32string text = decode_cp437_screen(bytes);
  AnsiTerminal whole({});
  ASSERT_TRUE(whole.write(text));
  ASSERT_TRUE(whole.finish());
  EXPECT_EQ(rows_of(whole.canvas()), (std::vector<std::string>{"ABC", "", "    DAB"}));
  for (std::size_t cut = 0; cut <= text.size(); ++cut) {
    AnsiTerminal pieces({});
    ASSERT_TRUE(pieces.write(std::u32string_view(text).substr(0, cut)));
    ASSERT_TRUE(pieces.write(std::u32string_view(text).substr(cut)));
    ASSERT_TRUE(pieces.finish());
    ASSERT_EQ(rows_of(pieces.canvas()), rows_of(whole.canvas())) << "cut at " << cut;
    EXPECT_EQ(pieces.canvas().at(0, 1), whole.canvas().at(0, 1)) << "cut at " << cut;
  }
}

// Where the background is still the PC's default, and where the file chose one
// (black too).
TEST(AnsiTerminal, TellsTheDefaultBackgroundFromAChosenOne) {
  const Canvas canvas = draw("a" + kCsi + "40mb" + kCsi + "0mc" + kCsi + "44m" + kCsi + "K\r\n" +
                             kCsi + "0;7md" + kCsi + "0;5me");
  EXPECT_TRUE(canvas.at(0, 0).default_background);
  EXPECT_FALSE(canvas.at(0, 1).default_background);
  EXPECT_TRUE(canvas.at(0, 2).default_background);
  EXPECT_FALSE(canvas.at(0, 3).default_background);  // erased in blue
  EXPECT_FALSE(canvas.at(1, 0).default_background);  // reverse video
  EXPECT_TRUE(canvas.at(1, 1).default_background);   // blink without iCE colours
  EXPECT_TRUE(canvas.at(1, 50).default_background);  // never written
}

TEST(AnsiTerminal, KeepsToTheWidthItIsGiven) {
  const Canvas canvas = draw(std::string(45, 'x'), {40, false, 100});
  EXPECT_EQ(rows_of(canvas), (std::vector<std::string>{std::string(40, 'x'), "xxxxx"}));
}

TEST(AnsiTerminal, RefusesAScreenTallerThanItsLimit) {
  for (const std::string& bytes :
       {std::string(10, '\n') + "A", kCsi + "50BA", std::string(9, '\n') + std::string(81, 'A')}) {
    AnsiTerminal terminal({80, false, 10});
    EXPECT_FALSE(terminal.write(decode_cp437_screen(bytes)));
  }
  AnsiTerminal fits({80, false, 10});
  EXPECT_TRUE(fits.write(decode_cp437_screen(std::string(9, '\n') + "A")));
}

struct CodedColours {
  const char* what;
  ColourCodes codes;
  std::string bytes;  // then the glyph X
  std::string rows;   // the first row's glyphs
  int fg;             // the PC colours (0-15, as SGR numbers them) X is seen in
  int bg;
};

// Each BBS's colour codes by its definition; what only looks like one is text.
TEST(AnsiTerminal, ReadsTheColourCodesOfBbsPrograms) {
  const std::vector<CodedColours> cases = {
      {"Synchronet: foreground, background, bright", ColourCodes::synchronet,
       "\x01r\x01"
       "4\x01h",
       "X", 9, 4},
      {"Synchronet: normal", ColourCodes::synchronet, "\x01R\x01N", "X", 7, 0},
      {"Synchronet: a Ctrl-A itself, and codes that show nothing", ColourCodes::synchronet,
       "\x01"
       "A\x01P\x01"
       "D",
       "☺X", 7, 0},
      {"pipe: foreground and background in the PC's order", ColourCodes::pipe, "|12|17", "X", 9, 4},
      {"pipe: past 23, or one digit, is text", ColourCodes::pipe, "|24|5", "|24|5X", 7, 0},
      {"pipe: a code after a stray bar", ColourCodes::pipe, "||04", "|X", 1, 0},
      {"WWIV: the heart and a digit", ColourCodes::wwiv,
       "\x03"
       "4",
       "X", 15, 4},
      {"WWIV: a heart without a digit is a heart", ColourCodes::wwiv, "\x03!", "♥!X", 7, 0},
      {"PCBoard: background then foreground", ColourCodes::pcboard, "@X1E", "X", 11, 4},
      {"PCBoard: placeholders are text", ColourCodes::pcboard, "@USER@", "@USER@X", 7, 0},
      {"codes of another program are text", ColourCodes::pipe, "{{S255}}@X1E", "{{S255}}@X1EX", 7,
       0},
      {"without codes they are text", ColourCodes::none, "|12", "|12X", 7, 0},
  };
  for (const CodedColours& c : cases) {
    ScreenRules rules;
    rules.codes = c.codes;
    AnsiTerminal terminal(rules);
    ASSERT_TRUE(terminal.write(decode_cp437_screen(c.bytes + "X")));
    ASSERT_TRUE(terminal.finish());
    const Canvas& canvas = terminal.canvas();
    ASSERT_EQ(rows_of(canvas).at(0), c.rows) << c.what;
    const int x = static_cast<int>(rows_of(canvas)[0].size()) - 1;
    EXPECT_EQ(canvas.at(0, x).fg, kPcColours[static_cast<std::size_t>(c.fg)]) << c.what;
    EXPECT_EQ(canvas.at(0, x).bg, kPcColours[static_cast<std::size_t>(c.bg)]) << c.what;
  }
  // A code cut off by the end of the text is text.
  ScreenRules rules;
  rules.codes = ColourCodes::pcboard;
  AnsiTerminal terminal(rules);
  ASSERT_TRUE(terminal.write(decode_cp437_screen("a@X1")));
  ASSERT_TRUE(terminal.finish());
  EXPECT_EQ(rows_of(terminal.canvas()), (std::vector<std::string>{"a@X1"}));
}

TEST(BbsCodes, AreToldByTheirForm) {
  EXPECT_EQ(detect_colour_codes("\x01r\x01hHello\x01n"), ColourCodes::synchronet);
  EXPECT_EQ(detect_colour_codes("|07Hello |15there |23"), ColourCodes::pipe);
  EXPECT_EQ(detect_colour_codes("\x03"
                                "1Hello\x03"
                                "0"),
            ColourCodes::wwiv);
  EXPECT_EQ(detect_colour_codes("@X0FHello @X07"), ColourCodes::pcboard);
  EXPECT_EQ(detect_colour_codes("a | b |99 @USER@ {{S255}}"), ColourCodes::none);
  EXPECT_EQ(detect_colour_codes("|07 and one @X0F"), ColourCodes::pipe);
}

TEST(ScreenText, DecodesUtf8AndFindsItsFaults) {
  std::optional<Utf8Error> error;
  EXPECT_EQ(decode_utf8_screen("\xEF\xBB\xBF\xE2\x96\x88\x01\x07\xC2\x9B\x1b", error),
            (std::u32string{0x2588, 0x263A, 0x07, 0x1B}));
  EXPECT_FALSE(error);
  decode_utf8_screen("ab\ncd\xFF", error);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->line, 2u);
  EXPECT_EQ(error->column, 3u);
}

}  // namespace
}  // namespace ansi

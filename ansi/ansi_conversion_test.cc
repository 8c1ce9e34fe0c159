#include "ansi/ansi_conversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "failure/failure.h"

namespace ansi {
namespace {

std::string sauce_record(int width, bool ice) {
  std::string r = "SAUCE00" + std::string(87, ' ');
  r += '\x01';  // character data
  r += '\x01';  // ANSI
  r += static_cast<char>(width & 0xFF);
  r += static_cast<char>(width >> 8);
  r += std::string(6, '\0');
  r += '\0';  // no comment lines
  r += static_cast<char>(ice ? 1 : 0);
  r += std::string(22, '\0');
  return r;
}

AnsiOptions options_for(bool utf8, int width = 40) {
  AnsiOptions options;
  options.utf8 = utf8;
  options.plan.width = width;
  options.plan.cbm_bytes = [](char32_t c) {
    return c < 0x80 ? ByteString(1, static_cast<char>(c)) : ByteString("?");
  };
  return options;
}

AnsiConversion in_pieces(const std::string& file, const AnsiOptions& options, std::size_t piece) {
  AnsiScreenReader reader(options);
  for (std::size_t i = 0; i < file.size(); i += piece) {
    reader.feed(ByteView(file).substr(i, piece));
  }
  return reader.finish();
}

// A file read in pieces of any size is the same screen as the file read whole:
// sequences, UTF-8 characters, the Ctrl-Z and the record cut anywhere.
TEST(AnsiScreenReader, DrawsAFileInPiecesAsWhole) {
  const std::string csi = "\x1b[";
  struct Case {
    const char* what;
    std::string file;
    bool utf8;
  };
  const std::vector<Case> cases = {
      {"a record's width and iCE colours",
       csi + "5;44mab" + csi + "0m" + std::string(30, 'c') + "\r\nd\x1a" + sauce_record(20, true),
       false},
      {"text after the Ctrl-Z is no screen", "ab\x1a" + csi + "31mcd", false},
      {"UTF-8 characters cut anywhere", "\xEF\xBB\xBF\xE2\x96\x88\xC3\xA9\xF0\x9F\x98\x80x\r\n",
       true},
      {"code page 437 that is UTF-8", "caf\xC3\xA9", false},
  };
  for (const Case& c : cases) {
    const AnsiConversion whole = convert_ansi_screen(c.file, options_for(c.utf8));
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}}) {
      const AnsiConversion pieces = in_pieces(c.file, options_for(c.utf8), piece);
      EXPECT_EQ(pieces.cbm, whole.cbm) << c.what << " in pieces of " << piece;
      EXPECT_EQ(pieces.plan.rows, whole.plan.rows) << c.what;
      EXPECT_EQ(pieces.utf8_hint, whole.utf8_hint) << c.what;
    }
  }
  // The record's width is the screen's: 20 columns wrap the 32 glyphs of the
  // first row.
  EXPECT_EQ(convert_ansi_screen(cases[0].file, options_for(false)).plan.rows, 3);
  EXPECT_EQ(convert_ansi_screen(cases[3].file, options_for(false)).utf8_hint,
            Utf8Hint::well_formed);
}

TEST(AnsiScreenReader, SaysWhereUtf8IsBrokenWhateverThePieces) {
  for (const std::string& file : {std::string("ab\ncd\xFF"), std::string("ab\ncd\xE2\x96")}) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{4}, file.size()}) {
      try {
        in_pieces(file, options_for(true), piece);
        ADD_FAILURE() << "converted, in pieces of " << piece;
      } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.message, "line 2, column 3: invalid UTF-8") << piece;
      }
    }
  }
}

// A file too long to be held until its record is drawn as it comes at 80
// columns; a record that then asks for more is named, not followed.
TEST(AnsiScreenReader, DrawsALongFileAsItComes) {
  std::string text;
  while (text.size() <= kHeldScreenBytes) text += "\x1b[1;1H" + std::string(100, 'x');
  const AnsiConversion asks_80 =
      in_pieces(text + "\x1a" + sauce_record(80, false), options_for(false, 80), 65536);
  EXPECT_FALSE(asks_80.record_not_followed);
  EXPECT_EQ(asks_80.plan.rows, 2);
  const AnsiConversion asks_132 =
      in_pieces(text + "\x1a" + sauce_record(132, true), options_for(false, 80), 65536);
  ASSERT_TRUE(asks_132.record_not_followed);
  EXPECT_EQ(asks_132.record_not_followed->width, 132);
  EXPECT_EQ(asks_132.plan.rows, 2);
  // Held whole, the same text is drawn at the record's width.
  const std::string short_file = "\x1b[1;1H" + std::string(100, 'x') + "\x1a";
  EXPECT_EQ(
      convert_ansi_screen(short_file + sauce_record(132, false), options_for(false, 80)).plan.rows,
      1);
}

// Between the pieces of a long drawing the caller may end it.
TEST(AnsiScreenReader, LetsTheCallerStopALongDrawing) {
  AnsiOptions options = options_for(false);
  int looks = 0;
  options.between_pieces = [&looks] { ++looks; };
  const std::string text(std::size_t{3} * 65536, 'x');
  std::string storm = "\x1b[9999Hx";
  for (int i = 0; i < 100000; ++i) storm += "\x1b[2J";
  convert_ansi_screen(text + storm, options);
  EXPECT_GE(looks, 4);
}

}  // namespace
}  // namespace ansi

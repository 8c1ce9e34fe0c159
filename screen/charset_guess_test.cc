#include "screen/charset_guess.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

CharsetGuess guess(const std::string& bytes) {
  return guess_charset({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(CharsetGuess, TheCorpusInTheSetItWasDrawnFor) {
  // Each real file in the set whose screen reads as its artist meant (looked
  // at in both): prose and menus in mixed case in the text set; bart's face
  // of corners and circles and planetfall's picture in the graphics set; the
  // others by their switch codes.
  const std::map<std::string, CbmCharset> want = {
      {"about.seq", CbmCharset::text},         {"alienocampus.seq", CbmCharset::text},
      {"barbascura.seq", CbmCharset::text},    {"bart.seq", CbmCharset::graphics},
      {"colaburger.seq", CbmCharset::text},    {"menu_main.seq", CbmCharset::text},
      {"menu_main_old.seq", CbmCharset::text}, {"planetfall.seq", CbmCharset::graphics},
  };
  const auto files = testing::corpus_screens();
  ASSERT_EQ(files.size(), want.size());
  for (const auto& path : files) {
    const std::string name = path.filename().string();
    SCOPED_TRACE(name);
    const CharsetGuess g = guess(testing::file_bytes(path));
    EXPECT_EQ(g.set, want.at(name)) << g.text_points << " to " << g.graphics_points;
    const bool switches =
        name == "alienocampus.seq" || name == "barbascura.seq" || name == "colaburger.seq";
    EXPECT_EQ(g.reason,
              switches ? CharsetGuess::Reason::switch_code : CharsetGuess::Reason::letters);
  }
}

TEST(CharsetGuess, WordsGraphicsAndSwitches) {
  struct Case {
    const char* what;
    std::string bytes;
    CbmCharset set;
    CharsetGuess::Reason reason;
  };
  using R = CharsetGuess::Reason;
  const CbmCharset text = CbmCharset::text;
  const CbmCharset graphics = CbmCharset::graphics;
  for (const Case& c : std::vector<Case>{
           {"nothing to go by", "", text, R::no_evidence},
           {"unshifted words alone read in either set", "HELLO WORLD\r", text, R::no_evidence},
           {"capitalised words",
            "\xc8"
            "ELLO \xd7"
            "ORLD\r",
            text, R::letters},
           {"a colour code inside a word passes over",
            "\xc8\x05"
            "ELLO",
            text, R::letters},
           {"shifted letters alone among blocks", "\xa0\xd5\xa0\xc9\xa0", graphics, R::letters},
           {"a line of one shifted letter", "\xc3\xc3\xc3\xc3", graphics, R::letters},
           {"an all-capital word is no line", "\xc3\xcf\xcd", text, R::no_evidence},
           {"a capitalised word outweighs a graphic",
            "\xd5 \xc8"
            "ELLO",
            text, R::letters},
           {"two graphics outweigh it",
            "\xd5 \xc9 \xc8"
            "ELLO",
            text, R::letters},
           {"three outweigh it",
            "\xd5 \xc9 \xca \xc8"
            "ELLO",
            graphics, R::letters},
           {"a switch before any letter",
            "\x8e\xc8"
            "ELLO",
            text, R::switch_code},
           {"14 after letters: they were graphics",
            "\xd5\xc9\x0e"
            "A",
            graphics, R::switch_code},
           {"142 after letters: they were text",
            "\xc8"
            "ELLO\x8e",
            text, R::switch_code},
       }) {
    SCOPED_TRACE(c.what);
    const CharsetGuess g = guess(c.bytes);
    EXPECT_EQ(g.set, c.set);
    EXPECT_EQ(g.reason, c.reason);
  }
}

}  // namespace
}  // namespace cbm_screen

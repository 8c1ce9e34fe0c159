#include "dusmeri/ibm_to_cbm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "ansi/screen_text.h"
#include "chars/cbm_charsets.h"
#include "tests/bytes.h"

namespace dusmeri {
namespace {

ByteString one_byte(unsigned v) {
  return ByteString(1, from_byte(static_cast<std::uint8_t>(v)));
}

ByteString translate(unsigned k) {
  return translate_ibm_char(static_cast<std::uint8_t>(k));
}

ByteString translate_line(const ByteString& line) {
  ByteString out;
  for (char c : line) out += translate_ibm_char(to_byte(c));
  return out;
}

// CBM text has the letter ranges the other way round from ASCII: 65-90 are the
// small letters, 97-122 the capitals.
unsigned cbm_small(char letter) {
  return static_cast<unsigned>(letter - 'a' + 65);
}
unsigned cbm_capital(char letter) {
  return static_cast<unsigned>(letter - 'a' + 97);
}
bool is_cbm_small(unsigned b) {
  return b >= 65 && b <= 90;
}
bool is_cbm_capital(unsigned b) {
  return b >= 97 && b <= 122;
}

// The CBM reverse-video codes and half blocks.
constexpr unsigned kReverseOn = 18, kReverseOff = 146, kCbmLeftHalf = 161, kCbmLowerHalf = 162;

TEST(IbmToCbmTable, SourceSetIsEveryByteFrom32ButTheQuoteAndTheRightAndUpperHalfBlocks) {
  ByteString expected = bytes({32, 33});
  for (unsigned k = 35; k <= 221; ++k) expected += one_byte(k);
  for (unsigned k = 224; k <= 255; ++k) expected += one_byte(k);
  ASSERT_EQ(expected.size(), 221u);
  EXPECT_EQ(ByteString(ibm_to_cbm_table.source), expected);
  EXPECT_EQ(ibm_to_cbm_table.target.size(), 221u);
}

TEST(IbmToCbmTable, NoTargetIsACbmControlCode) {
  for (char c : ibm_to_cbm_table.target) {
    const unsigned b = to_byte(c);
    EXPECT_FALSE(b < 32 || (b >= 128 && b <= 159)) << "target byte " << b;
  }
}

TEST(TranslateIbmChar, ControlCharactersAreDropped) {
  for (unsigned k = 0; k < 32; ++k) EXPECT_EQ(translate(k), "") << "byte " << k;
}

TEST(TranslateIbmChar, EveryOtherByteGivesOutputWithoutStrayControlCodes) {
  for (unsigned k = 32; k <= 255; ++k) {
    const ByteString out = translate(k);
    EXPECT_EQ(out.size(), (k == 222 || k == 223) ? 3u : 1u) << "byte " << k;
    // Only the half-block sequences switch reverse video; nothing else is a control code.
    for (char c : out) {
      const unsigned b = to_byte(c);
      if (b == kReverseOn || b == kReverseOff) continue;
      EXPECT_FALSE(b < 32 || (b >= 128 && b <= 159)) << "byte " << k << " gives " << b;
    }
  }
}

TEST(TranslateIbmChar, RunsThatKeepOrShiftTheByte) {
  struct Run {
    unsigned first, last;
    int shift;
  };
  const Run runs[] = {
      {32, 33, 0},     // space, exclamation mark
      {35, 64, 0},     // punctuation, digits, at sign
      {65, 90, +32},   // capitals to CBM capitals
      {91, 91, 0},     // [
      {93, 94, 0},     // ] ^
      {97, 122, -32},  // small letters to CBM small letters
  };
  for (const Run& run : runs) {
    for (unsigned k = run.first; k <= run.last; ++k) {
      EXPECT_EQ(translate(k), one_byte(static_cast<unsigned>(static_cast<int>(k) + run.shift)))
          << "byte " << k;
    }
  }
}

TEST(TranslateIbmChar, SignsAndBlocks) {
  struct Case {
    unsigned ibm, cbm;
  };
  const Case cases[] = {
      {34, 34},              // double quote, by its own rule
      {92, '/'},             // backslash
      {95, 164},             // underscore
      {96, '\''},            // grave accent
      {123, 179},            // { as ┤
      {124, 221},            // | as │
      {125, 171},            // } as ├
      {126, 163},            // tilde
      {127, 186},            // ⌂
      {156, 92},             // £ keeps its meaning
      {176, 169},            // ░
      {177, 223},            // ▒
      {178, 166},            // ▓
      {219, 222},            // █
      {220, kCbmLowerHalf},  // ▄
      {221, kCbmLeftHalf},   // ▌
      {255, ' '},            // no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(translate(c.ibm), one_byte(c.cbm)) << "byte " << c.ibm;
}

// The accented letters of code page 437, 128 to 165 but for the signs ¢ £ ¥ ₧ ƒ;
// the capitals among them are Ç Ä Å É Æ Ö Ü Ñ.
const std::set<unsigned> kAccentedCapitals = {128, 142, 143, 144, 146, 153, 154, 165};
bool is_accented_letter(unsigned k) {
  return k >= 128 && k <= 165 && !(k >= 155 && k <= 159);
}

TEST(TranslateIbmChar, AccentedLettersBecomePlainLettersOfTheOppositeCbmCase) {
  // A small glyph gives a CBM capital and a capital glyph a CBM small letter: the
  // case does not follow the plain letters' rule. Ç is the one capital that gives
  // the CBM capital.
  for (unsigned k = 128; k <= 165; ++k) {
    if (!is_accented_letter(k)) continue;
    const ByteString out = translate(k);
    ASSERT_EQ(out.size(), 1u) << "byte " << k;
    const unsigned b = to_byte(out[0]);
    const bool gives_capital = kAccentedCapitals.count(k) == 0 || k == 128;
    EXPECT_TRUE(gives_capital ? is_cbm_capital(b) : is_cbm_small(b))
        << "byte " << k << " gives " << b;
  }
  EXPECT_EQ(translate(130), one_byte(101));  // é: CBM capital E, not 69
  EXPECT_EQ(translate(129), one_byte(117));  // ü: CBM capital U
  EXPECT_EQ(translate(142), one_byte(65));   // Ä: CBM small a, not 97
  EXPECT_EQ(translate(153), one_byte(79));   // Ö: CBM small o
  EXPECT_EQ(translate(154), one_byte(85));   // Ü: CBM small u
  EXPECT_EQ(translate(128), one_byte(99));   // Ç and ç both give the CBM capital C
  EXPECT_EQ(translate(135), one_byte(99));
}

TEST(TranslateIbmChar, CurrencySignsAmongTheLetters) {
  EXPECT_EQ(translate(155), one_byte(cbm_capital('c')));  // ¢
  EXPECT_EQ(translate(156), one_byte(92));                // £, the CBM pound sign
  EXPECT_EQ(translate(158), one_byte(cbm_small('p')));    // ₧
  EXPECT_EQ(translate(159), one_byte(cbm_capital('f')));  // ƒ
}

TEST(TranslateIbmChar, GreekLettersAndMathematicalSignsBecomeLettersDigitsAndSigns) {
  // Everything of 224 to 253 is read as a letter, a digit or a plain sign, never as
  // a graphic (96 is the CBM horizontal line); ■ (254) stays a graphic.
  for (unsigned k = 224; k <= 253; ++k) {
    const ByteString out = translate(k);
    ASSERT_EQ(out.size(), 1u) << "byte " << k;
    const unsigned b = to_byte(out[0]);
    EXPECT_TRUE(b > 32 && b <= 122 && b != 96) << "byte " << k << " gives " << b;
  }
  EXPECT_EQ(translate(254), one_byte(190));
  // The case of a target letter does not follow the glyph.
  EXPECT_EQ(translate(224), one_byte(cbm_capital('a')));  // α
  EXPECT_EQ(translate(228), one_byte(cbm_small('e')));    // Σ
  EXPECT_EQ(translate(238), one_byte(cbm_small('e')));    // ε
}

TEST(TranslateIbmChar, BoxDrawingBecomesTheCbmGraphicOfTheSameShape) {
  struct Shape {
    const char* name;
    unsigned cbm;
    std::vector<unsigned> ibm;
  };
  const Shape shapes[] = {
      {"vertical", 221, {179, 186}},
      {"horizontal", 192, {196, 205}},
      {"tee left", 179, {180, 181, 182, 185}},
      {"tee right", 171, {195, 198, 199, 204}},
      {"tee down", 178, {194, 203, 209, 210}},
      {"tee up", 177, {193, 202, 207}},
      {"cross", 123, {197, 206, 215, 216}},
      {"top left", 176, {201, 213, 214, 218}},
      {"top right", 174, {183, 184, 187, 191}},
      {"bottom left", 173, {192, 200, 211, 212}},
      {"bottom right", 189, {188, 189, 190, 217}},
      // ╨ has the ┘ graphic rather than ┴.
      {"up, left and right", 189, {208}},
      // Signs of the same shape as a corner.
      {"⌐ as top left", 176, {169}},
      {"¬ as top right", 174, {170}},
  };
  for (const Shape& shape : shapes) {
    for (unsigned k : shape.ibm) {
      EXPECT_EQ(translate(k), one_byte(shape.cbm)) << shape.name << ", byte " << k;
    }
  }
}

TEST(HalfBlockSequence, ReverseVideoAroundTheOppositeHalfBlock) {
  EXPECT_EQ(ByteString(right_half_block_sequence), bytes({kReverseOn, kCbmLeftHalf, kReverseOff}));
  EXPECT_EQ(ByteString(upper_half_block_sequence), bytes({kReverseOn, kCbmLowerHalf, kReverseOff}));
  EXPECT_EQ(translate(222), right_half_block_sequence);
  EXPECT_EQ(translate(223), upper_half_block_sequence);
}

TEST(TranslateIbmChar, Lines) {
  struct Case {
    ByteString ibm;
    ByteString cbm;
  };
  const std::vector<Case> cases = {
      {"Hello", bytes({104, 69, 76, 76, 79})},
      {"a\tb", bytes({65, 66})},
      {"a\nb", bytes({65, 66})},
      {bytes({1, 9, 10, 27, 31}), ""},
      {bytes({222, 223, 221, 220}), bytes({18, 161, 146, 18, 162, 146, 161, 162})},
      {bytes({222, 222}), bytes({18, 161, 146, 18, 161, 146})},
      {"\"\\\"", "\"/\""},
  };
  for (const Case& c : cases) EXPECT_EQ(translate_line(c.ibm), c.cbm);
}

// Every glyph a PC screen shows for a control byte has a stand-in in both sets:
// the glyph itself where the set shows it, and never a control code but the
// reverse-video pair around one glyph.
TEST(TranslateControlGlyph, EveryControlGlyphHasAStandInInEachSet) {
  for (unsigned b = 1; b < 32; ++b) {
    const char32_t glyph = ansi::cp437_control_glyph(static_cast<std::uint8_t>(b));
    for (const CbmCharset set : {CbmCharset::text, CbmCharset::graphics}) {
      const ByteString out = translate_control_glyph(glyph, {set, TableForm::mended});
      ASSERT_FALSE(out.empty()) << "byte " << b;
      const bool reverse = out.size() == 3;
      if (reverse) {
        EXPECT_EQ(to_byte(out[0]), kReverseOn) << "byte " << b;
        EXPECT_EQ(to_byte(out[2]), kReverseOff) << "byte " << b;
      } else {
        EXPECT_EQ(out.size(), 1u) << "byte " << b;
      }
      const std::uint8_t code = to_byte(out[reverse ? 1 : 0]);
      EXPECT_FALSE(is_cbm_control_code(code)) << "byte " << b;
      if (const auto exact = cbm_code_for(glyph, set)) {
        EXPECT_EQ(code, *exact) << "byte " << b;
      }
    }
    EXPECT_EQ(translate_control_glyph(glyph, {CbmCharset::text, TableForm::classic}), "");
  }
}

TEST(TranslateControlGlyph, NearestShapes) {
  struct Case {
    char32_t glyph;
    CbmCharset set;
    ByteString cbm;
  };
  const CbmCharset text = CbmCharset::text;
  const CbmCharset graphics = CbmCharset::graphics;
  for (const Case& c : {
           Case{U'\u25AC', text, one_byte(185)},      // ▬ the lower three-eighths block
           Case{U'\u2665', graphics, one_byte(115)},  // ♥ the graphics set's own
           Case{U'\u2665', text, one_byte(86)},       // a v
           Case{U'\u2666', graphics, one_byte(122)},  // ♦
           Case{U'\u25D8', graphics, bytes({kReverseOn, 113, kReverseOff})},     // ◘
           Case{U'\u2192', text, ">"},                                           // →
           Case{U'\u221F', text, one_byte(173)},                                 // ∟ the corner
           Case{U'\u00A7', text, one_byte(115)},                                 // § a capital S
           Case{U'\u00A7', graphics, "S"}, Case{U'\u2190', text, one_byte(95)},  // ← the CBM's own
           Case{U'\u2764', text, ""},  // not a control glyph
       }) {
    EXPECT_EQ(translate_control_glyph(c.glyph, {c.set, TableForm::mended}), c.cbm)
        << static_cast<unsigned>(c.glyph);
  }
}

}  // namespace
}  // namespace dusmeri

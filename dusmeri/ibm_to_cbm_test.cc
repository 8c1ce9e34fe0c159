#include "dusmeri/ibm_to_cbm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace dusmeri {
namespace {

ByteString bytes(std::initializer_list<unsigned> values) {
  ByteString out;
  for (unsigned v : values) out += from_byte(static_cast<std::uint8_t>(v));
  return out;
}

ByteString one_byte(unsigned v) {
  return bytes({v});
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
      {34, 34},                 // double quote, by its own rule
      {92, '/'},                // backslash
      {95, 164},                // underscore
      {96, '\''},               // grave accent
      {123, 179},               // { as ┤
      {124, 221},               // | as │
      {125, 171},               // } as ├
      {126, 163},               // tilde
      {127, 186},               // ⌂
      {155, 99},                // ¢ as the CBM capital C
      {156, 92},                // £ keeps its meaning
      {157, 178},               // ¥
      {158, cbm_small('p')},    // ₧
      {159, cbm_capital('f')},  // ƒ
      {166, 190},               // ª
      {167, 188},               // º
      {168, '?'},               // ¿
      {169, 176},               // ⌐ as ┌
      {170, 174},               // ¬ as ┐
      {171, '2'},               // ½
      {172, '4'},               // ¼
      {173, '!'},               // ¡
      {174, '<'},               // «
      {175, '>'},               // »
      {176, 169},               // ░
      {177, 223},               // ▒
      {178, 166},               // ▓
      {219, 222},               // █
      {220, kCbmLowerHalf},     // ▄
      {221, kCbmLeftHalf},      // ▌
      {255, ' '},               // no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(translate(c.ibm), one_byte(c.cbm)) << "byte " << c.ibm;
}

TEST(TranslateIbmChar, AccentedLettersLoseTheAccentAndFollowACaseRuleOfTheirOwn) {
  // A small glyph gives the CBM capital of its base letter; a capital glyph gives
  // the CBM small letter, except Ç, which gives the CBM capital C.
  struct Case {
    unsigned ibm;
    char base;  // the base letter, in lower case
    bool capital_glyph;
  };
  const Case cases[] = {
      {128, 'c', true},  {129, 'u', false}, {130, 'e', false}, {131, 'a', false}, {132, 'a', false},
      {133, 'a', false}, {134, 'a', false}, {135, 'c', false}, {136, 'e', false}, {137, 'e', false},
      {138, 'e', false}, {139, 'i', false}, {140, 'i', false}, {141, 'i', false}, {142, 'a', true},
      {143, 'a', true},  {144, 'e', true},  {145, 'a', false}, {146, 'a', true},  {147, 'o', false},
      {148, 'o', false}, {149, 'o', false}, {150, 'u', false}, {151, 'u', false}, {152, 'y', false},
      {153, 'o', true},  {154, 'u', true},  {160, 'a', false}, {161, 'i', false}, {162, 'o', false},
      {163, 'u', false}, {164, 'n', false}, {165, 'n', true},
  };
  for (const Case& c : cases) {
    const bool gives_capital = !c.capital_glyph || c.ibm == 128;
    EXPECT_EQ(translate(c.ibm), one_byte(gives_capital ? cbm_capital(c.base) : cbm_small(c.base)))
        << "byte " << c.ibm;
  }
  // The examples that show the rule being broken.
  EXPECT_EQ(translate(130), one_byte(101));  // é: CBM capital E, not 69
  EXPECT_EQ(translate(142), one_byte(65));   // Ä: CBM small a, not 97
}

TEST(TranslateIbmChar, GreekLettersAndMathematicalSigns) {
  struct Case {
    unsigned ibm, cbm;
  };
  const Case cases[] = {
      {224, cbm_capital('a')},
      {225, cbm_capital('b')},
      {226, cbm_capital('t')},
      {227, cbm_capital('n')},
      {228, cbm_small('e')},
      {229, cbm_capital('a')},
      {230, cbm_capital('u')},
      {231, cbm_capital('t')},
      {232, cbm_capital('o')},
      {233, cbm_capital('o')},
      {234, cbm_capital('n')},
      {235, cbm_capital('d')},
      {236, '0'},
      {237, '0'},
      {238, cbm_small('e')},
      {239, cbm_capital('n')},
      {240, '='},
      {241, '+'},
      {242, '>'},
      {243, '<'},
      {244, cbm_capital('f')},
      {245, cbm_capital('j')},
      {246, '%'},
      {247, '='},
      {248, cbm_capital('o')},
      {249, '.'},
      {250, '.'},
      {251, cbm_capital('j')},
      {252, cbm_capital('n')},
      {253, '2'},
      {254, 190},
  };
  for (const Case& c : cases) EXPECT_EQ(translate(c.ibm), one_byte(c.cbm)) << "byte " << c.ibm;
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

}  // namespace
}  // namespace dusmeri

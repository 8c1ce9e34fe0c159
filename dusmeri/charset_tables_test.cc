#include "dusmeri/charset_tables.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "chars/cp437.h"
#include "dusmeri/ibm_to_cbm.h"

namespace dusmeri {
namespace {

ByteString one(unsigned v) {
  return ByteString(1, from_byte(static_cast<std::uint8_t>(v)));
}

constexpr CbmTarget kMended{CbmCharset::text, TableForm::mended};

bool is_cbm_letter(std::uint8_t b) {
  return (b >= 65 && b <= 90) || (b >= 97 && b <= 122);
}

TEST(MendedTable, CasesAndShapesThatTheDialoguesTableGetsWrong) {
  struct Case {
    unsigned ibm;
    ByteString cbm;
  };
  for (const Case& c : {
           Case{0x82, one(69)},  Case{0x90, one(101)},  // é É
           Case{0x81, one(85)},  Case{0x9A, one(117)},  // ü Ü
           Case{0x87, one(67)},  Case{0x80, one(99)},   // ç Ç
           Case{0xA4, one(78)},  Case{0xA5, one(110)},  // ñ Ñ
           Case{0x8B, one(73)},  Case{0xE1, one(66)},   // ï ß
           Case{0xE4, one(101)}, Case{0xE3, one(78)},   // Σ π, shapes of E and n
           Case{0xFB, one(74)},  Case{0xB1, one(166)},  // √ as a small j, ▒
           Case{0xFF, one(160)}, Case{0xDB, ByteString(full_block_sequence)},  // nbsp █
           Case{'a', one(65)},   Case{'A', one(97)},
           Case{0xC4, one(192)},
       }) {
    EXPECT_EQ(translate_ibm_char(static_cast<std::uint8_t>(c.ibm), kMended), c.cbm)
        << "IBM byte " << c.ibm;
  }
}

// A letter keeps the case of its glyph, as Unicode gives it; every other cell
// the dialogue's table gives either stays, becomes the very glyph, or shows the
// ASCII letter that table meant (√ as "j").
TEST(MendedTable, LettersKeepTheirCaseAndOtherCellsMoveOnlyToTheirOwnGlyph) {
  EXPECT_EQ(ibm_to_cbm_mended_table.source.size(), 220u);
  for (unsigned k = 32; k < 256; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    const ByteString classic = translate_ibm_char(b);
    const ByteString mended = translate_ibm_char(b, kMended);
    if (k == 0xDB) continue;  // the full block, drawn in reverse video
    ASSERT_EQ(mended.size(), classic.size()) << "byte " << k;
    if (mended.size() != 1) {
      EXPECT_EQ(mended, classic) << "byte " << k;
      continue;
    }
    const std::uint8_t cbm = to_byte(mended[0]);
    EXPECT_FALSE(is_cbm_control_code(cbm)) << "byte " << k;
    const auto glyph = static_cast<UChar32>(cp437_code_point(b));
    if (is_cbm_letter(cbm) && (u_isupper(glyph) || u_islower(glyph))) {
      EXPECT_EQ(cbm >= 97, static_cast<bool>(u_isupper(glyph))) << "byte " << k;
      EXPECT_EQ(cbm & 0x1F, to_byte(classic[0]) & 0x1F) << "byte " << k;  // the same letter
    } else if (mended != classic) {
      const char32_t shown = cbm_unicode(cbm, CbmCharset::text);
      EXPECT_TRUE(shown == cp437_code_point(b) || shown == to_byte(classic[0])) << "byte " << k;
    }
  }
}

TEST(TranslateIbmCharGraphics, GraphicsSetCases) {
  struct Case {
    unsigned ibm;
    ByteString cbm;
  };
  for (const Case& c : {
           Case{'A', one(65)},
           Case{'a', one(65)},
           Case{'Z', one(90)},
           Case{'z', one(90)},
           Case{0x82, one(69)},
           Case{0x8E, one(65)},  // é Ä
           Case{0xE0, one(65)},
           Case{'"', one(34)},
           Case{'1', one('1')},  // α
           Case{0xB1, one(166)},
           Case{0xE3, one(126)},
           Case{0xFF, one(160)},  // ▒ π nbsp
           Case{0xC4, one(192)},
           Case{0xB3, one(221)},
           Case{0xC5, one(123)},  // ─ │ ┼
           Case{0x9C, one(92)},
           Case{'{', one(179)},
           Case{'\\', one(109)},  // ╲, not the opposite diagonal
           Case{0xB0, one(166)},
           Case{0x7F, one(94)},
           Case{0xFE, one(190)},  // ░ ⌂ ■
           Case{0xDB, ByteString(full_block_sequence)},
           Case{0xDE, ByteString(right_half_block_sequence)},
           Case{0xDF, ByteString(upper_half_block_sequence)},
           Case{9, ""},
           Case{0, ""},
       }) {
    EXPECT_EQ(translate_ibm_char(static_cast<std::uint8_t>(c.ibm), {CbmCharset::graphics}), c.cbm)
        << "IBM byte " << c.ibm;
  }
}

TEST(TranslateIbmCharGraphics, GraphicsTargetsShowTheGlyphWhereTheSetHasIt) {
  EXPECT_EQ(ibm_to_cbm_graphics_table.source.size(), 220u);
  for (unsigned k = 32; k < 256; ++k) {
    const auto b = static_cast<std::uint8_t>(k);
    const ByteString out = translate_ibm_char(b, {CbmCharset::graphics});
    ASSERT_FALSE(out.empty()) << "byte " << k;
    if (out.size() != 1) continue;
    const std::uint8_t cbm = to_byte(out[0]);
    EXPECT_FALSE(is_cbm_control_code(cbm)) << "byte " << k;
    const char32_t glyph = cp437_code_point(b);
    const char32_t shown = cbm_unicode(cbm, CbmCharset::graphics);
    if (cbm_code_for(glyph, CbmCharset::graphics)) {
      EXPECT_EQ(shown, glyph) << "byte " << k;
    }
    // Else a capital, or a glyph that looks the same in the text set, which the
    // text table chose, or the falling diagonal for the backslash: never another
    // graphic symbol of this set standing for a text-set glyph.
    const bool capital = cbm >= 65 && cbm <= 90;
    const bool diagonal = glyph == U'\\' && shown == U'\u2572';
    EXPECT_TRUE(shown == glyph || capital || diagonal ||
                shown == cbm_unicode(cbm, CbmCharset::text))
        << "byte " << k;
  }
}

TEST(TranslateUnicodeChar, CodePage437FirstThenTheCbmGlyph) {
  struct Case {
    char32_t c;
    CbmCharset set;
    ByteString cbm;
  };
  const CbmCharset text = CbmCharset::text;
  const CbmCharset graphics = CbmCharset::graphics;
  for (const Case& c : {
           Case{U'\u2660', graphics, one(97)},
           Case{U'\u2660', text, one('*')},  // ♠, a control glyph of code page 437
           Case{U'\u25CF', graphics, one(113)},
           Case{U'\u2713', text, one(186)},
           Case{U'\U0001FB96', text, one(126)},
           Case{U'\u2592', text, one(166)},  // ▒
           Case{U'\u00A0', text, one(160)},
           Case{U'A', text, one(97)},
           Case{U'A', graphics, one(65)},
           Case{U'a', graphics, one(65)},
           Case{U'\u00E9', text, one(69)},
           Case{U'\u2500', text, one(192)},  // é ─
           Case{U'\u2502', text, one(221)},
           Case{U'\u2588', text, ByteString(full_block_sequence)},
           Case{U'\u2590', text, ByteString(right_half_block_sequence)},  // ▐
           Case{U'\u20AC', text, ""},
           Case{U'\t', text, ""},
           Case{U'\x7F', text, ""},
           Case{U'\u2302', text, one(186)},  // ⌂
       }) {
    EXPECT_EQ(translate_unicode_char(c.c, {c.set, TableForm::mended}), c.cbm)
        << static_cast<unsigned>(c.c);
  }
}

}  // namespace
}  // namespace dusmeri

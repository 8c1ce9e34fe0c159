#include "kelvaro/cbm_to_ibm.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <set>
#include <vector>

namespace kelvaro {
namespace {

ByteString bytes(std::initializer_list<unsigned> values) {
  ByteString out;
  for (unsigned v : values) out += from_byte(static_cast<std::uint8_t>(v));
  return out;
}

ByteString one_byte(unsigned v) {
  return bytes({v});
}

bool is_control_code(unsigned k) {
  return k < 32 || (k >= 128 && k <= 159);
}

ByteString translate_line(const ByteString& line, ControlMode mode) {
  ByteString out;
  for (char c : line) out += translate_cbm_char(to_byte(c), mode);
  return out;
}

constexpr ControlMode kBothModes[] = {ControlMode::convert, ControlMode::miss_out};

TEST(CbmToIbmTable, SourceSetIsThePrintableBytesButTheQuoteInAscendingOrder) {
  ByteString expected = bytes({32, 33});
  for (unsigned k = 35; k <= 127; ++k) expected += one_byte(k);
  for (unsigned k = 160; k <= 255; ++k) expected += one_byte(k);
  ASSERT_EQ(expected.size(), 191u);
  EXPECT_EQ(ByteString(cbm_to_ibm_table.source), expected);
  EXPECT_EQ(cbm_to_ibm_table.target.size(), 191u);
}

TEST(TranslateCbmChar, EveryPrintableByteGivesOneByteWhateverTheMode) {
  for (unsigned k = 32; k <= 255; ++k) {
    if (is_control_code(k)) continue;
    const ByteString converted =
        translate_cbm_char(static_cast<std::uint8_t>(k), ControlMode::convert);
    EXPECT_EQ(converted.size(), 1u) << "byte " << k;
    EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(k), ControlMode::miss_out), converted)
        << "byte " << k;
  }
}

TEST(TranslateCbmChar, RunsThatKeepOrShiftTheByte) {
  struct Run {
    unsigned first, last;
    int shift;
  };
  const Run runs[] = {
      {32, 33, 0},     // space, exclamation mark
      {35, 64, 0},     // punctuation, digits, at sign
      {65, 90, +32},   // CBM small letters to IBM small letters
      {91, 91, 0},     // [
      {93, 94, 0},     // ] ^
      {97, 122, -32},  // CBM capitals to IBM capitals
  };
  for (const Run& run : runs) {
    for (unsigned k = run.first; k <= run.last; ++k) {
      EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(k), ControlMode::convert),
                one_byte(static_cast<unsigned>(static_cast<int>(k) + run.shift)))
          << "byte " << k;
    }
  }
}

TEST(TranslateCbmChar, SingleBytesAndGraphicShapes) {
  struct Case {
    unsigned cbm, ibm;
  };
  const Case cases[] = {
      {34, 34},    // double quote, by its own rule
      {92, 156},   // pound sign
      {95, 60},    // left arrow to "<"
      {96, 196},   // ─
      {123, 197},  // ┼
      {124, 221},  // ▌
      {125, 179},  // │
      {126, 227},  // π
      {127, 92},   // backslash
      {160, 32},   // shifted space
      {224, 32},   // shifted space, upper copy
      {169, 47},   // "/"
      {191, 254},  // ■
      {255, 227},  // π like 126, not ■ like 191
      // The CBM line graphics and half blocks keep their shape.
      {161, 221},  // ▌ left half block
      {162, 220},  // ▄ lower half block
      {171, 195},  // ├
      {173, 192},  // └
      {174, 191},  // ┐
      {176, 218},  // ┌
      {177, 193},  // ┴
      {178, 194},  // ┬
      {179, 180},  // ┤
      {189, 217},  // ┘
      {192, 196},  // ─
      {221, 179},  // │
  };
  for (const Case& c : cases) {
    for (ControlMode mode : kBothModes) {
      EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(c.cbm), mode), one_byte(c.ibm))
          << "byte " << c.cbm;
    }
  }
}

TEST(TranslateCbmChar, GraphicsRowsA0ToBF) {
  const unsigned row_a[16] = {0x20, 0xDD, 0xDC, 0xC4, 0xC4, 0xB3, 0xB1, 0xB3,
                              0xB1, 0x2F, 0xB3, 0xC3, 0xC9, 0xC0, 0xBF, 0xC4};
  const unsigned row_b[16] = {0xDA, 0xC1, 0xC2, 0xB4, 0xB3, 0xDD, 0xDE, 0xDF,
                              0xDF, 0xDC, 0xD9, 0xBB, 0xC8, 0xD9, 0xBC, 0xFE};
  for (unsigned col = 0; col < 16; ++col) {
    EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(0xA0 + col), ControlMode::convert),
              one_byte(row_a[col]))
        << "byte " << 0xA0 + col;
    EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(0xB0 + col), ControlMode::convert),
              one_byte(row_b[col]))
        << "byte " << 0xB0 + col;
  }
}

TEST(TranslateCbmChar, UpperCodesRepeatLowerOnes) {
  for (unsigned k = 192; k <= 223; ++k) {
    EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(k), ControlMode::convert),
              translate_cbm_char(static_cast<std::uint8_t>(k - 96), ControlMode::convert))
        << "byte " << k;
  }
  for (unsigned k = 224; k <= 254; ++k) {
    EXPECT_EQ(translate_cbm_char(static_cast<std::uint8_t>(k), ControlMode::convert),
              translate_cbm_char(static_cast<std::uint8_t>(k - 64), ControlMode::convert))
        << "byte " << k;
  }
}

TEST(TranslateCbmChar, IbmBytesAbove127AreTheBlockAndLineCharacters) {
  const std::set<unsigned> expected = {156, 177, 179, 180, 187, 188, 191, 192, 193, 194, 195, 196,
                                       197, 200, 201, 217, 218, 220, 221, 222, 223, 227, 254};
  std::set<unsigned> seen;
  for (unsigned k = 32; k <= 255; ++k) {
    if (is_control_code(k)) continue;
    for (char c : translate_cbm_char(static_cast<std::uint8_t>(k), ControlMode::miss_out)) {
      if (to_byte(c) > 127) seen.insert(to_byte(c));
    }
  }
  EXPECT_EQ(seen, expected);
}

struct NamedCode {
  unsigned code;
  const char* name;
};

const NamedCode kFixedNames[] = {
    {5, "{Whi}"},    {13, "{Ret}"},   {17, "{Down}"},  {18, "{Rvon}"},  {19, "{Home}"},
    {20, "{Del}"},   {28, "{Red}"},   {29, "{Rigt}"},  {30, "{Grn}"},   {31, "{Blu}"},
    {129, "{Ora}"},  {133, "{f1}"},   {134, "{f2}"},   {135, "{f3}"},   {136, "{f4}"},
    {137, "{f5}"},   {138, "{f6}"},   {139, "{f7}"},   {140, "{f8}"},   {141, "{Sh+Ret}"},
    {144, "{Blk}"},  {145, "{Up}"},   {146, "{Rvof}"}, {147, "{Clr}"},  {148, "{Ins}"},
    {149, "{Bro}"},  {150, "{LRed}"}, {151, "{Gy1}"},  {152, "{Gy2}"},  {153, "{LGrn}"},
    {154, "{LBlu}"}, {155, "{Gy3}"},  {156, "{Pur}"},  {157, "{Left}"}, {158, "{Yel}"},
    {159, "{Cyn}"},
};

TEST(ControlCodeName, FixedNamesExactlyAndAheadOfTheCtrlForm) {
  for (const NamedCode& named : kFixedNames) {
    EXPECT_EQ(control_code_name(static_cast<std::uint8_t>(named.code)), named.name)
        << "code " << named.code;
  }
}

TEST(ControlCodeName, CtrlFormBelow27) {
  // Runs of consecutive codes without a fixed name, and the letter of the first.
  struct Run {
    unsigned first, last;
    char letter;
  };
  const Run runs[] = {{0, 4, '@'}, {6, 12, 'F'}, {14, 16, 'N'}, {21, 26, 'U'}};
  for (const Run& run : runs) {
    for (unsigned k = run.first; k <= run.last; ++k) {
      const char letter = static_cast<char>(run.letter + (k - run.first));
      EXPECT_EQ(control_code_name(static_cast<std::uint8_t>(k)),
                ByteString("{CTRL+") + letter + "}")
          << "code " << k;
    }
  }
}

TEST(ControlCodeName, EmptyForTheUnnamedCodesAndForEveryPrintableByte) {
  const std::set<unsigned> unnamed_controls = {27, 128, 130, 131, 132, 142, 143};
  for (unsigned k = 0; k <= 255; ++k) {
    const bool expect_empty = !is_control_code(k) || unnamed_controls.count(k) == 1;
    EXPECT_EQ(control_code_name(static_cast<std::uint8_t>(k)).empty(), expect_empty)
        << "code " << k;
  }
}

TEST(TranslateCbmChar, ControlCodesByMode) {
  for (unsigned k = 0; k <= 255; ++k) {
    if (!is_control_code(k)) continue;
    const auto byte = static_cast<std::uint8_t>(k);
    EXPECT_EQ(translate_cbm_char(byte, ControlMode::convert), control_code_name(byte))
        << "code " << k;
    EXPECT_EQ(translate_cbm_char(byte, ControlMode::miss_out), "") << "code " << k;
  }
}

TEST(TranslateCbmChar, Lines) {
  struct Case {
    ByteString cbm;
    ControlMode mode;
    ByteString ibm;
  };
  const std::vector<Case> cases = {
      {bytes({72, 69, 76, 76, 79}), ControlMode::convert, "hello"},
      {bytes({200, 197, 204, 204, 207}), ControlMode::miss_out, "HELLO"},
      {bytes({147, 72, 69, 76, 76, 79}), ControlMode::convert, "{Clr}hello"},
      {bytes({147, 158, 65}), ControlMode::convert, "{Clr}{Yel}a"},
      {bytes({147, 158, 65}), ControlMode::miss_out, "a"},
      {bytes({34, 18, 34}), ControlMode::convert, "\"{Rvon}\""},
      {bytes({0, 141, 27, 128}), ControlMode::convert, "{CTRL+@}{Sh+Ret}"},
      {bytes({5, 13, 146, 159}), ControlMode::miss_out, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(translate_line(c.cbm, c.mode), c.ibm);
  }
}

}  // namespace
}  // namespace kelvaro

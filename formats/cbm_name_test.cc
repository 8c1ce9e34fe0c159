// Names typed on a Linux keyboard against the PETSCII names of a directory,
// and CBM names made into Linux file names.

#include "formats/cbm_name.h"

#include <gtest/gtest.h>

#include "tests/bytes.h"

namespace {

using cbm_disk::CbmNamePattern;

TEST(CbmNamePattern, MatchesAsTheDriveDoes) {
  struct Case {
    const char* typed;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"hello", "HELLO", true},
      {"HELLO", "HELLO", true},
      {"HELLO", bytes({0xC8, 0xC5, 0xCC, 0xCC, 0xCF}), true},  // shifted letters
      {"hello", "HELLO!", false},
      {"hel*", "HELLO", true},
      {"*", "", true},
      {"*lo", "HELLO", true},
      {"*x*", "HELLO", false},
      {"h?llo", "HALLO", true},
      {"h?llo", "HLLO", false},
      {"a*b*c", "AXXBXXBC", true},
      {"\\*", "*", true},
      {"\\*", "A", false},
      {"\\x41", "A", true},
      {"\\x41", bytes({0xC1}), false},
      {"\xC2\xA3", bytes({0x5C}), true},      // the pound sign
      {"\xE2\x86\x90", bytes({0x5F}), true},  // the left arrow
      {"1+1=2", "1+1=2", true},
  };
  for (const Case& c : cases) {
    ByteString error;
    const auto pattern = CbmNamePattern::parse(c.typed, error);
    ASSERT_TRUE(pattern) << c.typed << ": " << error;
    EXPECT_EQ(pattern->matches(c.name), c.matches) << c.typed << " against " << c.name;
  }
}

TEST(CbmNamePattern, RefusesWhatIsNoName) {
  ByteString error;
  EXPECT_FALSE(CbmNamePattern::parse("\\x4", error));
  EXPECT_EQ(error, "\\x in a file name must be followed by two hex digits");
  EXPECT_FALSE(CbmNamePattern::parse("a\xC3", error));
  EXPECT_EQ(error, "the file name is not valid UTF-8");
  EXPECT_FALSE(CbmNamePattern::parse("\xC0\x80", error));
}

TEST(CbmName, MakesSafeLinuxNames) {
  struct Case {
    std::string cbm;
    const char* linux_name;
  };
  const Case cases[] = {
      {"HELLO WORLD", "hello world"},
      {bytes({0xC8, 'I'}), "Hi"},
      {"A/B", "a_b"},
      {"..", "_."},
      {"-RF", "_rf"},
      {bytes({0x12, 'X', 0x92}), "_x_"},
      {"   ", "_"},
      {"", "_"},
      {"DEMO  ", "demo"},
      {bytes({0x5C, 0xA9, '1'}), "__1"},
  };
  for (const Case& c : cases) EXPECT_EQ(cbm_disk::linux_file_name(c.cbm), c.linux_name) << c.cbm;
}

TEST(CbmName, ShowsNamesForMessages) {
  EXPECT_EQ(cbm_disk::shown_cbm_name(bytes({'A', 0x0D, 0x5C})), "A\\x0D\xC2\xA3");
}

}  // namespace

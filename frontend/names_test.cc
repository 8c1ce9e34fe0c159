#include "frontend/names.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
  const char* typed;
  const char* normalised;  // nullptr: refused
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.typed;
}

class NormaliseName : public ::testing::TestWithParam<NameCase> {};

TEST_P(NormaliseName, GivesTheSystemName) {
  const NameCase c = GetParam();
  const NormalisedName n = normalise_name(c.typed);
  if (c.normalised == nullptr) {
    EXPECT_FALSE(n.ok) << c.typed << " gave " << n.name;
  } else {
    ASSERT_TRUE(n.ok) << c.typed;
    EXPECT_EQ(n.name, c.normalised);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rules, NormaliseName,
    ::testing::Values(NameCase{"README.TXT", "README.TXT"}, NameCase{"readme.txt", "README.TXT"},
                      NameCase{"A", "A"}, NameCase{"12345678", "12345678"},
                      // Nine to twelve characters without a dot get one after the eighth.
                      NameCase{"LONGFILENAME", "LONGFILE.NAME"},
                      NameCase{"ABCDEFGHI", "ABCDEFGH.I"},
                      // After a typed dot, three characters stay.
                      NameCase{"A.HTML", "A.HTM"}, NameCase{"FILE.", "FILE."}, NameCase{".", "."},
                      NameCase{"\x82T\x82.TXT", "\x82T\x82.TXT"},
                      // Refused: a second dot, nine before the dot, a leading dot and more.
                      NameCase{"A.B.C", nullptr}, NameCase{"ABCDEFGHI.TXT", nullptr},
                      NameCase{"..", nullptr}, NameCase{".PROFILE", nullptr},
                      // Refused: control bytes, wildcards and the separators DOS keeps.
                      NameCase{"A+B", nullptr}, NameCase{"A,B", nullptr}, NameCase{"A\"B", nullptr},
                      NameCase{"A*", nullptr}, NameCase{"A?", nullptr}, NameCase{"A:B", nullptr},
                      NameCase{"A;B", nullptr}, NameCase{"A<B", nullptr}, NameCase{"A=B", nullptr},
                      NameCase{"A>B", nullptr}, NameCase{"A[B", nullptr}, NameCase{"A]B", nullptr},
                      NameCase{"A|B", nullptr}, NameCase{"A\x1F", nullptr}));

TEST(FullName, IsDirectorySlashName) {
  EXPECT_EQ(full_name("/home/user", "A.TXT"), "/home/user/A.TXT");
  EXPECT_EQ(full_name("", "A.TXT"), "/A.TXT");  // the root directory
}

}  // namespace

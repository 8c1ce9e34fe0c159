#include "ansi/sauce.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ansi {
namespace {

// A SAUCE record as the editors write it, for a character file of `file_type`.
std::string record(int width, int flags, int comments = 0, int data_type = 1, int file_type = 1) {
  std::string r = "SAUCE00";
  r += std::string(35, 'T') + std::string(20, 'A') + std::string(20, 'G') + "20240101";
  r += std::string(4, '\0');
  r += static_cast<char>(data_type);
  r += static_cast<char>(file_type);
  r += static_cast<char>(width & 0xFF);
  r += static_cast<char>(width >> 8);
  r += std::string(6, '\0');
  r += static_cast<char>(comments);
  r += static_cast<char>(flags);
  r += std::string(22, '\0');
  EXPECT_EQ(r.size(), 128u);
  return r;
}

TEST(Sauce, SplitsTextFromTheRecord) {
  struct Case {
    const char* what;
    std::string file;
    std::string text;
    bool has_record;
    bool ice;
    int width;
  };
  const std::string comment = "COMNT" + std::string(64, 'c');
  const Case cases[] = {
      {"no record: the text ends at Ctrl-Z",
       "ab\x1a"
       "cd",
       "ab", false, false, 0},
      {"no record, no Ctrl-Z", "abc", "abc", false, false, 0},
      {"width and iCE colours", "ab\x1a" + record(160, 1), "ab", true, true, 160},
      {"no iCE colours", "ab\x1a" + record(80, 0), "ab", true, false, 80},
      {"comment lines before the record", "ab\x1a" + comment + record(80, 1, 1), "ab", true, true,
       80},
      // The standard's file has the Ctrl-Z before the record; without it the
      // record is the text's, as DOS would show it.
      {"a record without the Ctrl-Z is text", "ab" + record(40, 0), "ab" + record(40, 0), false,
       false, 0},
      {"a comment block with no Ctrl-Z before it is text, the record after its own",
       "x" + comment.substr(0, 68) + "\x1a" + record(80, 1, 1), "x" + comment.substr(0, 68), true,
       true, 80},
      {"a record of another kind of file gives no width", "ab\x1a" + record(80, 1, 0, 5, 1), "ab",
       true, false, 0},
      {"SAUCE inside the text is text", "SAUCE00 is a word", "SAUCE00 is a word", false, false, 0},
  };
  for (const Case& c : cases) {
    const ScreenFile split = split_screen_file(c.file);
    EXPECT_EQ(split.text, c.text) << c.what;
    ASSERT_EQ(split.sauce.has_value(), c.has_record) << c.what;
    if (!c.has_record) continue;
    EXPECT_EQ(split.sauce->width, c.width) << c.what;
    EXPECT_EQ(split.sauce->ice_colours, c.ice) << c.what;
  }
}

// The tail cut from a stream in pieces of every size leaves what the whole
// file's tail leaves, and holds back no more than the tail may be.
TEST(Sauce, CutsTheTailFromAStreamInPieces) {
  const std::string comment = "COMNT" + std::string(64, 'c');
  const std::string text(300, 't');
  const std::string files[] = {
      text + "\x1a" + record(40, 1),
      text + record(40, 0),
      text + comment + record(80, 1, 1),
      text + "\x1a" + comment + record(80, 0, 1),
      text + "\x1a" + "more text" + "\x1a" + record(132, 1),
      text + "COMNT and a Ctrl-Z \x1a in the text, no record",
      text,
      "",
  };
  for (const std::string& file : files) {
    const std::optional<SauceTail> whole = find_sauce_tail(file);
    const std::string expected = file.substr(0, file.size() - (whole ? whole->bytes : 0));
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{7}, std::size_t{128}, file.size()}) {
      SauceTailCut cut;
      std::string out;
      for (std::size_t i = 0; i < file.size(); i += std::max<std::size_t>(piece, 1)) {
        out += cut.take(ByteView(file).substr(i, piece));
      }
      out += cut.finish();
      EXPECT_EQ(out, expected) << piece << ": " << file.substr(text.size());
      ASSERT_EQ(cut.sauce().has_value(), whole.has_value());
      if (whole) {
        EXPECT_EQ(cut.sauce()->width, whole->sauce.width);
      }
    }
  }
  // Text goes on at once up to a Ctrl-Z, and past one that is too far from the
  // end to begin the tail.
  SauceTailCut cut;
  EXPECT_EQ(cut.take(std::string(1000, 'a')).size(), 1000u);
  EXPECT_EQ(cut.take("b\x1a" + std::string(100, 'c')).size(), 1u);
  EXPECT_EQ(cut.take(std::string(kMaxSauceTail, 'd')).size(), 101u + kMaxSauceTail);
}

TEST(Sauce, ReadsTheRecordOfARealScreen) {
  std::ifstream in(std::filesystem::path(CORPUS_DIR) / "ibm" / "n-silove.ans", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  const std::string file = s.str();
  const ScreenFile split = split_screen_file(file);
  ASSERT_TRUE(split.sauce);
  EXPECT_EQ(split.sauce->width, 80);
  EXPECT_EQ(split.text.find('\x1a'), ByteView::npos);
  EXPECT_EQ(split.text.find("SAUCE00"), ByteView::npos);
  EXPECT_EQ(file[split.text.size()], '\x1a');
}

}  // namespace
}  // namespace ansi

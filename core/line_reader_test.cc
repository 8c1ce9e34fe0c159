#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "dialogue/test_helpers.h"

namespace {

using platform::FakePlatform;

// Reads every line of a file the way a run does: a line, then the end test.
std::vector<ByteString> read_all(FakePlatform& os, std::optional<int>* status = nullptr,
                                 bool lf_ends_line = false) {
  std::vector<ByteString> lines;
  auto result = run_session(os, [&](Session& s) {
    LineReader reader(s);
    reader.open(s.dos_files, "IN.TXT");
    reader.set_lf_ends_line(lf_ends_line);
    for (;;) {
      lines.emplace_back(reader.read_line());
      if (reader.at_end()) break;
    }
    reader.close();
  });
  if (status) *status = result;
  return lines;
}

struct LineCase {
  const char* what;
  ByteString file;
  std::vector<ByteString> lines;
};

void PrintTo(const LineCase& c, std::ostream* os) {
  *os << c.what;
}

class LineRules : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRules, CutTheFileIntoLines) {
  const LineCase& c = GetParam();
  FakePlatform os;
  os.add_file("IN.TXT", c.file);
  std::optional<int> status;
  EXPECT_EQ(read_all(os, &status), c.lines) << c.what;
  EXPECT_FALSE(status.has_value()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    , LineRules,
    ::testing::Values(
        LineCase{"CR LF ends, no empty third line", bytes({65, 13, 10, 66, 13, 10}), {"A", "B"}},
        LineCase{"last line without an end", bytes({65, 13, 10, 66}), {"A", "B"}},
        LineCase{"lone CR ends a line", bytes({65, 13, 66, 13}), {"A", "B"}},
        LineCase{"empty line", bytes({65, 13, 13, 10}), {"A", ""}},
        LineCase{"lone LF is data", bytes({65, 10, 66, 13, 10}), {bytes({65, 10, 66})}},
        LineCase{"LF CR is data", bytes({65, 10, 13, 66, 13}), {bytes({65, 10, 13, 66})}},
        LineCase{
            "one LF belongs to the end", bytes({65, 13, 10, 10, 66, 13}), {"A", bytes({10, 66})}},
        LineCase{
            "LF LF stays after-LF", bytes({65, 10, 10, 13, 66}), {bytes({65, 10, 10, 13, 66})}},
        LineCase{
            "NUL after LF ends after-LF mode", bytes({65, 10, 0, 13, 66}), {bytes({65, 10}), "B"}},
        LineCase{"NUL dropped", bytes({65, 0, 66, 13}), {"AB"}},
        LineCase{"Ctrl-Z ends the data", bytes({65, 13, 10, 26, 67, 68}), {"A"}},
        LineCase{"Ctrl-Z inside a line", bytes({65, 66, 26, 13, 10, 67}), {"AB"}},
        LineCase{"trailing NUL gives one more line", bytes({65, 13, 10, 0}), {"A", ""}},
        LineCase{"trailing LF gives one more line", bytes({65, 13, 10, 10}), {"A", bytes({10})}},
        LineCase{"only a CR", bytes({13}), {""}}, LineCase{"only NULs", bytes({0, 0}), {""}}),
    NamedByWhat());

// PC text from Linux and elsewhere: CR LF, a lone CR and a lone LF each end a line.
class LfEndsLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LfEndsLine, CutTheFileIntoLines) {
  const LineCase& c = GetParam();
  FakePlatform os;
  os.add_file("IN.TXT", c.file).read_chunk = 3;  // the line ends torn between reads too
  std::optional<int> status;
  EXPECT_EQ(read_all(os, &status, true), c.lines) << c.what;
  EXPECT_FALSE(status.has_value()) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    , LfEndsLine,
    ::testing::Values(LineCase{"lone LF ends a line", bytes({65, 10, 66, 10}), {"A", "B"}},
                      LineCase{"CR LF is one end", bytes({65, 13, 10, 66, 13, 10}), {"A", "B"}},
                      LineCase{"lone CR ends a line", bytes({65, 13, 66}), {"A", "B"}},
                      LineCase{"LF CR is two ends", bytes({65, 10, 13, 66}), {"A", "", "B"}},
                      LineCase{
                          "LF LF gives an empty line", bytes({65, 10, 10, 66}), {"A", "", "B"}},
                      LineCase{"NUL still dropped", bytes({65, 0, 10, 0}), {"A", ""}},
                      LineCase{"Ctrl-Z still ends the data", bytes({65, 10, 26, 66, 10}), {"A"}}),
    NamedByWhat());

TEST(LineReader, ReadsAcrossBlockBoundaries) {
  // A CR LF torn between the first and the second block, and a file that is an
  // exact multiple of the block.
  ByteString first(511, 'x');
  ByteString file = first + "\r\nyz";
  file += ByteString(1024 - file.size() - 2, 'w') + "\r\n";
  ASSERT_EQ(file.size(), 1024u);
  FakePlatform os;
  os.add_file("IN.TXT", file);
  const auto lines = read_all(os);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], first);
  EXPECT_EQ(lines[1], "yz" + ByteString(1024 - 511 - 2 - 2 - 2, 'w'));
}

// The lines of `file` read in blocks of `block` bytes, with the number of reads
// made and the bytes they brought.
struct ReadOutcome {
  std::vector<ByteString> lines;
  std::size_t reads = 0;
  std::uint64_t bytes_read = 0;
};

ReadOutcome read_in_blocks(const ByteString& file, std::size_t block, bool lf_ends_line,
                           bool device) {
  FakePlatform os;
  os.add_file("IN.TXT", file).device = device;
  ReadOutcome got;
  const auto status = run_session(os, [&](Session& s) {
    LineReader reader(s, block);
    reader.open(s.dos_files, "IN.TXT");
    reader.set_lf_ends_line(lf_ends_line);
    for (;;) {
      got.lines.emplace_back(reader.read_line());
      if (reader.at_end()) break;
    }
    got.bytes_read = reader.bytes_read();
    reader.close();
  });
  EXPECT_FALSE(status.has_value());
  got.reads = os.console_at_read.size();
  return got;
}

// Short lines up to `length` bytes, the last of them cut off there.
ByteString short_lines(std::size_t length) {
  ByteString text;
  while (text.size() < length) text += "abcdefghijklmnopqrstuvwxyz0123\r\n";
  text.resize(length);
  return text;
}

TEST(LineReader, LinesAcrossTheEndOfABlockInEveryWay) {
  // Each of these bytes put at every place from a few bytes before the end of
  // the first 512-byte block to a few after it, after short lines that end
  // anywhere near it: the lines are those of the file read whole, one block
  // of 64 KiB, and the reads those of a plain reading, one per block (the
  // last finding the end) or one per byte of a device, never more.
  const struct {
    const char* what;
    ByteString bytes;
  } cases[] = {
      {"CR LF", "xy\r\nz"},
      {"lone CR", "xy\rz"},
      {"CR CR LF", "\r\r\n"},
      {"LF CR", "x\n\ry"},
      {"lone LF", "x\ny\r"},
      {"NUL", bytes({'x', 0, 'y', 13})},
      {"NULs across blocks", "x" + ByteString(700, '\0') + "y\r"},
      {"Ctrl-Z", "xy\x1az\r"},
      {"a line longer than a block", ByteString(700, 'L') + "\r\n"},
      {"a line longer than two blocks", ByteString(1300, 'L') + "\r"},
  };
  for (const auto& c : cases) {
    for (std::size_t at = 500; at <= 514; ++at) {
      for (const bool lf_ends_line : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.what << " at " << at << (lf_ends_line ? ", LF" : ""));
        const ByteString file = short_lines(at) + c.bytes + "end\r\n" + short_lines(600);
        const ReadOutcome whole = read_in_blocks(file, std::size_t{64} * 1024, lf_ends_line, false);
        const ReadOutcome got = read_in_blocks(file, 512, lf_ends_line, false);
        EXPECT_EQ(got.lines, whole.lines);
        const std::size_t data = std::min(file.find('\x1a'), file.size());
        // Up to the block that holds the end of the data, and after a last
        // block that is not full, the read that finds the end of the file.
        const std::size_t blocks = data / 512 + 1;
        EXPECT_EQ(got.reads, blocks + (data == file.size() && file.size() % 512 != 0 ? 1 : 0));
        EXPECT_EQ(got.bytes_read,
                  std::min<std::uint64_t>(file.size(), std::uint64_t{512} * blocks));
        if (data == file.size()) {
          // A device reads the same lines a byte at a time.
          const ReadOutcome device = read_in_blocks(file, 512, lf_ends_line, true);
          EXPECT_EQ(device.lines, whole.lines);
          EXPECT_EQ(device.reads, file.size() + 1);
        }
      }
    }
  }
}

TEST(LineReader, DeviceTakesCtrlZAsDataOneByteAtATime) {
  FakePlatform os;
  auto& f = os.add_file("IN.TXT", bytes({65, 26, 66, 13, 67}));
  f.device = true;
  EXPECT_EQ(read_all(os), (std::vector<ByteString>{bytes({65, 26, 66}), "C"}));
}

TEST(LineReader, ShortReadsOfAPipeReadLikeAFile) {
  FakePlatform os;
  os.add_file("IN.TXT", "AB\r\nCD\r\n").read_chunk = 1;
  EXPECT_EQ(read_all(os), (std::vector<ByteString>{"AB", "CD"}));
}

struct FailCase {
  const char* what;
  ByteString file;
  int status;
};

void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.what;
}

class LineReaderFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(LineReaderFails, EndsTheRunWithItsError) {
  const FailCase& c = GetParam();
  FakePlatform os;
  os.add_file("IN.TXT", c.file);
  std::optional<int> status;
  read_all(os, &status);
  EXPECT_EQ(status, c.status) << c.what;
  char expected[32];
  static_cast<void>(std::snprintf(expected, sizeof expected, "Error %02d occurred", c.status));
  EXPECT_NE(os.stdout_text.find(expected), ByteString::npos) << os.stdout_text;
  EXPECT_EQ(os.open_handles(), 0u) << "the input is closed at the end";
}

INSTANTIATE_TEST_SUITE_P(, LineReaderFails,
                         ::testing::Values(FailCase{"empty file", "", 62},
                                           FailCase{"starts with Ctrl-Z",
                                                    "\x1a"
                                                    "abc",
                                                    62},
                                           FailCase{"line of 32,760 bytes", ByteString(32760, 'a'),
                                                    14},
                                           FailCase{"line of 40,000 bytes with NULs between",
                                                    [] {
                                                      ByteString s;
                                                      for (int i = 0; i < 40000; ++i)
                                                        s += (i % 2) ? 'a' : '\0';
                                                      return s + ByteString(20000, 'b');
                                                    }(),
                                                    14}),
                         NamedByWhat());

TEST(LineReader, LongestLineIsTaken) {
  FakePlatform os;
  // Half the string memory: growing the line needs room for its new copy.
  os.add_file("IN.TXT", ByteString(32759, 'a') + "\r");
  const auto lines = read_all(os);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].size(), 32759u);
}

TEST(LineReader, OpenFailuresGiveTheirNumbers) {
  struct Case {
    platform::DosError error;
    int status;
  };
  for (const Case c :
       {Case{platform::DosError::access_denied, 75},
        Case{platform::DosError::sharing_violation, 70},
        Case{platform::DosError::path_not_found, 76}, Case{platform::DosError::io_error, 57},
        Case{platform::DosError::too_many_open_files, 53}}) {
    FakePlatform os;
    os.add_file("IN.TXT", "x").open_error = c.error;
    std::optional<int> status;
    read_all(os, &status);
    EXPECT_EQ(status, c.status);
  }
  FakePlatform missing;
  std::optional<int> status;
  read_all(missing, &status);
  EXPECT_EQ(status, 53);
}

TEST(LineReader, ReadFailureAndCaseInsensitiveName) {
  FakePlatform os;
  auto& f = os.add_file("in.txt", ByteString(600, 'a'));
  f.read_fails_after = 512;
  std::optional<int> status;
  read_all(os, &status);
  EXPECT_EQ(status, 57);  // opened by its lower-case name, failed on the second block
}

}  // namespace

namespace {

TEST(LineReaderRaw, EveryByteAsItIsAcrossBlocks) {
  // NUL, LF, CR LF and byte 26 are bytes like any other here, and a file of
  // several blocks comes whole, in order.
  ByteString file = bytes({0, 65, 13, 10, 26, 66, 10});
  for (int i = 0; i < 1500; ++i) file += static_cast<char>(i % 256);
  FakePlatform os;
  os.add_file("IN.TXT", file);
  ByteString got;
  std::size_t reads = 0;
  const auto status = run_session(os, [&](Session& s) {
    LineReader reader(s, 512);
    reader.open(s.dos_files, "IN.TXT");
    for (ByteView bytes = reader.read_raw(); !bytes.empty(); bytes = reader.read_raw()) {
      EXPECT_LE(bytes.size(), 512u);
      got += bytes;
      ++reads;
    }
    EXPECT_EQ(reader.bytes_read(), file.size());
    reader.close();
  });
  EXPECT_FALSE(status.has_value());
  EXPECT_EQ(got, file);
  EXPECT_EQ(reads, (file.size() + 511) / 512);
}

}  // namespace

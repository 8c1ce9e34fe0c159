#include "core/conversion_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/progress_ticker.h"
#include "core/run_failure.h"
#include "core/translation_cache.h"
#include "dialogue/test_helpers.h"
#include "dusmeri/dusmeri_profile.h"
#include "kelvaro/kelvaro_profile.h"

namespace {

using platform::FakePlatform;

// The same translation, line by line through translate(), without the table
// that lets convert_lines build output lines in the writer's block and take
// runs of whole lines at once: what the fast paths must give byte for byte.
class LineByLine final : public LineTranslator {
 public:
  explicit LineByLine(const TranslationCache& cache) : inner_(cache) {}
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override {
    return inner_.translate(run, line, ticker);
  }

 private:
  CachedLineTranslator inner_;
};

struct Faults {
  bool input_device = false;
  bool output_device = false;
  std::size_t read_chunk = static_cast<std::size_t>(-1);
  std::size_t disk_capacity = static_cast<std::size_t>(-1);
  bool lf_ends_line = false;
  std::size_t block_bytes = LineReader::kBlockBytes;  // of both files
};

struct Outcome {
  std::optional<int> status;
  std::uint64_t lines = 0;
  ByteString file;
  ByteString console;
  std::vector<std::size_t> console_at_read;
  std::size_t write_calls = 0;
};

Outcome convert(const ByteString& text, const RunProfile& profile, const Faults& f,
                bool line_by_line) {
  FakePlatform os;
  platform::FakeFile& input = os.add_file("IN.SEQ", text);
  input.device = f.input_device;
  input.read_chunk = f.read_chunk;
  os.create_as_device = f.output_device;
  Outcome got;
  const TranslationCache cache(profile.translate);
  got.status = run_session(os, [&](Session& s) {
    CachedLineTranslator fast(cache);
    LineByLine slow(cache);
    LineTranslator& translator = line_by_line ? static_cast<LineTranslator&>(slow) : fast;
    LineReader reader(s, f.block_bytes);
    reader.open(s.dos_files, "IN.SEQ");
    reader.set_lf_ends_line(f.lf_ends_line);
    LineWriter writer(s, f.block_bytes);
    writer.create(s.dos_files, "OUT.TXT", profile.line_end);
    os.files.at("OUT.TXT").capacity = f.disk_capacity;
    ProgressTicker ticker(s.console);
    got.lines = convert_lines(s, reader, translator, writer, &ticker);
    writer.close();
    reader.close();
  });
  got.file = os.contents("OUT.TXT");
  got.console = os.console;
  got.console_at_read = os.console_at_read;
  got.write_calls = os.write_calls;
  return got;
}

// Texts of lines ended by CR, CR LF, LF CR and runs of them, with NULs, Ctrl-Z,
// lone LFs and control codes sprinkled in at a rate of one in `one_in`, and
// now and then a line long enough to pass the spill room or a limit.
ByteString random_text(std::mt19937& rng, std::size_t size, unsigned one_in) {
  static constexpr std::uint8_t kSpecial[] = {13, 13, 13, 10, 0, 26, 5, 18, 146, 147, 222, 223};
  ByteString text;
  std::uniform_int_distribution<unsigned> any(0, 255);
  while (text.size() < size) {
    const unsigned roll = any(rng) % one_in;
    if (roll == 0) {
      text += static_cast<char>(kSpecial[any(rng) % sizeof kSpecial]);
    } else if (roll == 1 && any(rng) < 4) {
      text += ByteString(std::size_t{1} << (8 + any(rng) % 8), static_cast<char>(any(rng)));
    } else if (roll < 4) {
      text += "\r\n";
    } else {
      text += static_cast<char>('A' + any(rng) % 58);
    }
  }
  return text;
}

// Lines ended mostly by `ends` (picked from at random), with empty lines,
// NULs, Ctrl-Z, control codes and other line ends sprinkled in at a rate of one in `one_in`.
ByteString random_lines(std::mt19937& rng, std::size_t size, const std::vector<std::string>& ends,
                        unsigned one_in) {
  static const char* const kOdd[] = {"\n",   "\r",   "\r\n", "\n\r", "\0",
                                     "\x1a", "\n\n", "\x05", "\x92", "\xdf"};
  ByteString text;
  std::uniform_int_distribution<unsigned> any(0, 255);
  while (text.size() < size) {
    const std::size_t length = any(rng) % (any(rng) < 8 ? 2000 : 60);
    for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + any(rng) % 58);
    if (any(rng) % one_in == 0) {
      const char* odd = kOdd[any(rng) % std::size(kOdd)];
      text += odd[0] == 0 ? ByteString(1, 0) : ByteString(odd);
    }
    text += ends[any(rng) % ends.size()];
  }
  return text;
}

TEST(ConvertLines, FastPathsGiveTheBytesDotsAndEndOfTheLineByLinePath) {
  kelvaro::ControlMode convert_mode = kelvaro::ControlMode::convert;
  kelvaro::ControlMode miss_out = kelvaro::ControlMode::miss_out;
  const struct {
    const char* what;
    RunProfile profile;
  } programs[] = {
      {"kelvaro C", kelvaro::make_profile(convert_mode)},
      {"kelvaro M", kelvaro::make_profile(miss_out)},
      {"dusmeri", dusmeri::make_profile()},
  };
  const struct {
    const char* what;
    Faults faults;
  } setups[] = {
      {"plain files", {}},
      {"reads of 7 bytes", {false, false, 7, static_cast<std::size_t>(-1)}},
      {"input device", {true, false, static_cast<std::size_t>(-1), static_cast<std::size_t>(-1)}},
      {"output device", {false, true, static_cast<std::size_t>(-1), static_cast<std::size_t>(-1)}},
      {"disk full", {false, false, static_cast<std::size_t>(-1), 0}},
  };
  std::mt19937 rng(20261223);
  for (const auto& program : programs) {
    for (const auto& setup : setups) {
      for (const unsigned one_in : {4u, 30u, 400u}) {
        for (int round = 0; round < 12; ++round) {
          const std::size_t size = 1 + rng() % 6000;
          const ByteString text = random_text(rng, size, one_in);
          Faults faults = setup.faults;
          if (faults.disk_capacity == 0) faults.disk_capacity = rng() % (size + 1);
          SCOPED_TRACE(std::string(program.what) + ", " + setup.what + ", one in " +
                       std::to_string(one_in) + ", round " + std::to_string(round));
          const Outcome want = convert(text, program.profile, faults, true);
          const Outcome got = convert(text, program.profile, faults, false);
          EXPECT_EQ(got.status, want.status);
          EXPECT_EQ(got.lines, want.lines);
          EXPECT_EQ(got.file, want.file);
          EXPECT_EQ(got.console, want.console);
          EXPECT_EQ(got.console_at_read, want.console_at_read);
          EXPECT_EQ(got.write_calls, want.write_calls);
        }
      }
    }
  }
}

TEST(ConvertLines, LinesAtTheLimitsEndTheSameWay) {
  // An output line of 32,767 bytes passes; one more input byte gives error 5;
  // a line read of more than half the string memory gives error 14.
  const RunProfile profile = dusmeri::make_profile();
  const ByteString half_block(1, static_cast<char>(223));  // three bytes out
  for (const std::size_t n : {std::size_t{1365}, std::size_t{1366}, std::size_t{10922},
                              std::size_t{10923}, std::size_t{32759}, std::size_t{32760}}) {
    SCOPED_TRACE(n);
    const bool three = n < 20000;
    ByteString text;
    for (std::size_t i = 0; i < n; ++i) text += three ? half_block : ByteString("a");
    text.insert(0, "ab\r\n");
    text += "\r\nc";
    const Outcome want = convert(text, profile, {}, true);
    const Outcome got = convert(text, profile, {}, false);
    EXPECT_EQ(got.status, want.status);
    EXPECT_EQ(got.file, want.file);
    EXPECT_EQ(got.console, want.console);
    if (n == 10923 || n == 32760) {
      EXPECT_TRUE(want.status.has_value());
    }
  }
}

TEST(ConvertLines, FastPathsMatchTheLineByLinePathWhereLfEndsALine) {
  // The command line's reader: CR LF, a lone CR and a lone LF each end a line.
  const struct {
    const char* what;
    std::vector<std::string> ends;
  } styles[] = {
      {"LF", {"\n"}},
      {"CR LF", {"\r\n"}},
      {"CR", {"\r"}},
      {"mixed", {"\n", "\r", "\r\n", "\n\r"}},
      {"mostly LF", {"\n", "\n", "\n", "\r\n"}},
      {"mostly CR LF", {"\r\n", "\r\n", "\r\n", "\n"}},
  };
  const struct {
    const char* what;
    Faults faults;
    std::size_t most_bytes;
  } setups[] = {
      {"plain files", {}, 6000},
      {"reads of 7 bytes", {.read_chunk = 7}, 3000},
      {"input device", {.input_device = true}, 1500},
      {"output device", {.output_device = true}, 1500},
      {"disk full", {.disk_capacity = 0}, 6000},
      {"64 KiB blocks", {.block_bytes = 65536}, 200000},
      {"64 KiB blocks, reads of 1000 bytes", {.read_chunk = 1000, .block_bytes = 65536}, 100000},
  };
  kelvaro::ControlMode convert_mode = kelvaro::ControlMode::convert;
  const RunProfile programs[] = {kelvaro::make_profile(convert_mode), dusmeri::make_profile()};
  std::mt19937 rng(20261224);
  for (const RunProfile& program : programs) {
    for (const auto& style : styles) {
      for (const auto& setup : setups) {
        for (const unsigned one_in : {3u, 40u}) {
          for (int round = 0; round < 3; ++round) {
            const std::size_t size = 1 + rng() % setup.most_bytes;
            ByteString text = random_lines(rng, size, style.ends, one_in);
            // The last byte cut off: a last line without its end, or a CR without its LF.
            if (round == 2) text.pop_back();
            Faults faults = setup.faults;
            faults.lf_ends_line = true;
            if (faults.disk_capacity == 0) faults.disk_capacity = rng() % (text.size() + 1);
            SCOPED_TRACE(std::string(program.banner) + ", " + style.what + ", " + setup.what +
                         ", one in " + std::to_string(one_in) + ", round " + std::to_string(round));
            const Outcome want = convert(text, program, faults, true);
            const Outcome got = convert(text, program, faults, false);
            EXPECT_EQ(got.status, want.status);
            EXPECT_EQ(got.lines, want.lines);
            EXPECT_EQ(got.file, want.file);
            EXPECT_EQ(got.console, want.console);
            EXPECT_EQ(got.console_at_read, want.console_at_read);
            EXPECT_EQ(got.write_calls, want.write_calls);
          }
        }
      }
    }
  }
}

TEST(ConvertLines, TheLineAcrossABlockEndJoinsTheNextRun) {
  // Lines of 30 bytes, one of them cut by the end of the first block at each
  // place, and then the line that crosses it ending in each way: the run path
  // of 512-byte blocks writes what the line by line path writes with the
  // whole file in one block, and makes the reads of a plain reading (one per
  // block, the last finding the end; a device a byte at a time).
  const char* const crossings[] = {"xy\r\nz", "xy\rz",     "x\ny\r\n",      "x\n\ry\r",
                                   "\r\r\n",  "xy\x1az\r", "x\x05\xdfy\r\n"};
  kelvaro::ControlMode convert_mode = kelvaro::ControlMode::convert;
  const RunProfile programs[] = {kelvaro::make_profile(convert_mode), dusmeri::make_profile()};
  for (const RunProfile& program : programs) {
    for (const char* crossing : crossings) {
      for (std::size_t at = 503; at <= 513; ++at) {
        for (const bool lf_ends_line : {false, true}) {
          for (const bool device : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << program.banner << ", at " << at << (lf_ends_line ? ", LF" : "")
                         << (device ? ", device" : ""));
            ByteString text;
            while (text.size() < at) text += "abcdefghijklmnopqrstuvwxyz0123\r\n";
            text.resize(at);
            text += ByteString(crossing) + ByteString(600, 'L') + "\r\nend";
            const Faults whole_file = {
                .input_device = device, .lf_ends_line = lf_ends_line, .block_bytes = 65536};
            const Faults blocks = {.input_device = device, .lf_ends_line = lf_ends_line};
            const Outcome want = convert(text, program, whole_file, true);
            const Outcome got = convert(text, program, blocks, false);
            EXPECT_EQ(got.status, want.status);
            EXPECT_EQ(got.lines, want.lines);
            EXPECT_EQ(got.file, want.file);
            // The dots shown at each read are those of the line by line path
            // in the same blocks.
            const Outcome by_lines = convert(text, program, blocks, true);
            EXPECT_EQ(got.console, by_lines.console);
            EXPECT_EQ(got.console_at_read, by_lines.console_at_read);
            const std::size_t data =
                device ? text.size() : std::min(text.find('\x1a'), text.size());
            const std::size_t reads =
                device ? text.size() + 1
                       : data / 512 + 1 + (data == text.size() && data % 512 != 0 ? 1 : 0);
            EXPECT_EQ(got.console_at_read.size(), reads);
          }
        }
      }
    }
  }
}

// A translation that does more than its table for some bytes, as dusmeri's
// filter of escape sequences and TABs does: a line with ESC or TAB, or while
// `high` is on with a byte from 128 up, comes out in brackets; each such line
// switches `high`, and the line after it is bracketed whatever it holds (it
// asks for every line). With `table`, it gives convert_lines its table and
// those bytes; without, every line goes through translate().
class Bracketing final : public LineTranslator {
 public:
  Bracketing(const TranslationCache& cache, bool table) : inner_(cache), table_(table) {}
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override {
    const ByteView plain = inner_.translate(run, line, ticker);
    if (!next_whole_ && first_break(reinterpret_cast<const std::uint8_t*>(line.data()), line.size(),
                                    breaks()) == line.size()) {
      return plain;
    }
    next_whole_ = !next_whole_;
    high_ = !high_;
    out_ = "[" + ByteString(plain) + "]";
    return out_;
  }
  const TranslationCache* plain_cache() const override {
    return table_ ? inner_.plain_cache() : nullptr;
  }
  ByteBreaks table_breaks() const override {
    return next_whole_ ? ByteBreaks{.all = true} : breaks();
  }

 private:
  ByteBreaks breaks() const { return {.a = 27, .b = 9, .high = high_}; }

  CachedLineTranslator inner_;
  bool table_;
  bool high_ = false;
  bool next_whole_ = false;
  ByteString out_;
};

TEST(ConvertLines, LinesWithBytesTheTableDoesNotCoverGoThroughTheTranslation) {
  const RunProfile profile = dusmeri::make_profile();
  const TranslationCache cache(profile.translate);
  std::mt19937 rng(20261225);
  for (const bool lf_ends_line : {false, true}) {
    for (const std::size_t block : {LineReader::kBlockBytes, std::size_t{65536}}) {
      for (const unsigned one_in : {5u, 60u, 2000u}) {
        // Lines of letters, with ESC, TAB and bytes from 128 up now and then.
        ByteString text = "a\tb\r";
        const std::size_t size = 1 + rng() % 20000;
        while (text.size() < size) {
          const unsigned roll = rng() % one_in;
          text += roll == 0         ? '\x1b'
                  : roll == 1       ? '\t'
                  : roll == 2       ? '\xC8'
                  : rng() % 30 == 0 ? (rng() % 2 ? '\n' : '\r')
                                    : static_cast<char>('a' + rng() % 26);
        }
        SCOPED_TRACE("LF ends a line: " + std::to_string(lf_ends_line) + ", block " +
                     std::to_string(block) + ", one in " + std::to_string(one_in));
        ByteString files[2];
        for (const bool table : {false, true}) {
          FakePlatform os;
          os.add_file("IN.TXT", text);
          run_session(os, [&](Session& s) {
            Bracketing translator(cache, table);
            LineReader reader(s, block);
            reader.open(s.dos_files, "IN.TXT");
            reader.set_lf_ends_line(lf_ends_line);
            LineWriter writer(s, block);
            writer.create(s.dos_files, "OUT.SEQ", profile.line_end);
            convert_lines(s, reader, translator, writer, nullptr);
            writer.close();
            reader.close();
          });
          files[table] = os.contents("OUT.SEQ");
        }
        EXPECT_EQ(files[true], files[false]);
        EXPECT_NE(files[true].find('['), ByteString::npos);
      }
    }
  }
}

}  // namespace

namespace {

// A run of the core alone, with whole lines (the dialogue's limits) or in
// pieces (no limit), a table of `bytes_out` bytes per input byte and CR as the
// line end: what it wrote, and the failure it met.
struct CoreOutcome {
  ByteString file;
  std::optional<RunFailure> failure;
};

CoreOutcome convert_core(const ByteString& text, bool whole_lines, std::size_t block_bytes,
                         std::size_t bytes_out) {
  FakePlatform os;
  os.add_file("IN.SEQ", text);
  const TranslationCache cache(
      [bytes_out](std::uint8_t b) { return ByteString(bytes_out, static_cast<char>(b)); });
  CoreOutcome got;
  RunContext run(os, os, os, whole_lines);
  try {
    CachedLineTranslator translator(cache);
    LineReader reader(run, block_bytes);
    reader.open(os, "IN.SEQ");
    LineWriter writer(run, block_bytes);
    writer.create(os, "OUT.TXT", "\r");
    convert_lines(run, reader, translator, writer, nullptr);
    writer.close();
    reader.close();
  } catch (const RunFailure& failure) {
    got.failure = failure;
  }
  EXPECT_EQ(os.open_handles(), 0u);
  got.file = os.contents("OUT.TXT");
  return got;
}

// Lines of every length around each limit, starting at offsets across the
// block of the dialogue (512 bytes) and of the command line (64 KiB): with
// whole lines, the longest line read is 32,759 bytes and a longer one fails
// with error 14; in pieces, every line comes out whole and exact.
TEST(ConvertLines, LongLinesAtEveryLimitAndOffset) {
  const std::size_t lengths[] = {32758, 32759, 32760, 65519, 65520, 65521, 65535, 65536, 65537};
  const struct {
    std::size_t block;
    std::vector<std::size_t> offsets;
  } blocks[] = {
      {512, {0, 1, 64, 255, 510, 511}},
      {std::size_t{64} * 1024, {0, 1, 4095, 32767, 65534, 65535}},
  };
  for (const auto& b : blocks) {
    for (const std::size_t offset : b.offsets) {
      for (const std::size_t length : lengths) {
        SCOPED_TRACE(testing::Message()
                     << "block " << b.block << ", offset " << offset << ", length " << length);
        // Short lines that put the long one at `offset`, the long line of
        // bytes that vary, and a short last line.
        ByteString text;
        while (text.size() < offset) {
          text += ByteString(std::min<std::size_t>(offset - text.size() - 1, 99), 'p') + "\r";
        }
        for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('A' + i % 58);
        text += "\rZ\r";

        const CoreOutcome pieces = convert_core(text, false, b.block, 1);
        EXPECT_FALSE(pieces.failure.has_value());
        EXPECT_TRUE(pieces.file == text) << "the output differs";

        const CoreOutcome whole = convert_core(text, true, b.block, 1);
        if (length <= LineReader::kMaxLine) {
          EXPECT_FALSE(whole.failure.has_value());
          EXPECT_TRUE(whole.file == text) << "the output differs";
        } else {
          ASSERT_TRUE(whole.failure.has_value());
          EXPECT_EQ(whole.failure->number, kErrStringMemory);
          EXPECT_EQ(whole.failure->site, Site::input_memory);
        }
      }
    }
  }
}

// With whole lines an output line passes no 32,767 bytes (error 5) and a line
// and its output fit the string memory together (error 14); in pieces neither
// limit holds.
TEST(ConvertLines, OutputLimitsHoldOnlyForWholeLines) {
  const struct {
    std::size_t length;
    std::size_t bytes_out;
    int number;  // with whole lines; 0 when it passes
  } cases[] = {
      {16383, 2, 0}, {16384, 2, kErrLineTooLong}, {10922, 3, 0}, {10923, 3, kErrLineTooLong},
      {32759, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, " << c.bytes_out << " out each");
    const ByteString line(c.length, 'q');
    const ByteString text = "ab\r" + line + "\r";
    ByteString want;
    for (const char ch : text) want += ch == '\r' ? ByteString("\r") : ByteString(c.bytes_out, ch);
    for (const std::size_t block : {std::size_t{512}, std::size_t{64} * 1024}) {
      const CoreOutcome pieces = convert_core(text, false, block, c.bytes_out);
      EXPECT_FALSE(pieces.failure.has_value());
      EXPECT_TRUE(pieces.file == want) << "the output differs";
      const CoreOutcome whole = convert_core(text, true, block, c.bytes_out);
      EXPECT_EQ(whole.failure.has_value() ? whole.failure->number : 0, c.number);
    }
  }
}

}  // namespace

namespace {

// Where the writer is told to, a last line that the end of the data ends (no
// CR, the data cut by a Ctrl-Z, a long line's last piece) is written without a
// line end; every other line keeps its own. Without it every line gets one.
// The same through the table and line by line through translate().
TEST(ConvertLines, ALastLineWithoutLineEndStaysOpenWhereTheWriterKeepsIt) {
  const ByteString long_line(70000, 'L');
  const struct {
    ByteString in;
    ByteString kept;  // the output with the open end kept; without, a CR more
    bool open;        // whether the input's last line is open
  } cases[] = {
      {"AB\rCD", "AB\rCD", true},
      {"AB\rCD\r", "AB\rCD\r", false},
      {"AB\r\n", "AB\r", false},
      {ByteString("AB\x1a"
                  "CD\r"),
       "AB", true},
      {ByteString("AB\r\0", 4), "AB\r", true},
      {"AB\n", "AB\n", true},  // a lone LF is data here
      {long_line, long_line, true},
      {long_line + "\r", long_line + "\r", false},
  };
  const TranslationCache cache([](std::uint8_t b) { return ByteString(1, static_cast<char>(b)); });
  for (const auto& c : cases) {
    for (const bool kept : {false, true}) {
      for (const bool line_by_line : {false, true}) {
        SCOPED_TRACE(testing::Message() << "input of " << c.in.size() << " bytes, kept " << kept
                                        << ", line by line " << line_by_line);
        FakePlatform os;
        os.add_file("IN.SEQ", c.in);
        RunContext run(os, os, os, false);
        CachedLineTranslator fast(cache);
        LineByLine slow(cache);
        LineTranslator& translator = line_by_line ? static_cast<LineTranslator&>(slow) : fast;
        LineReader reader(run, std::size_t{64} * 1024);
        reader.open(os, "IN.SEQ");
        LineWriter writer(run, std::size_t{64} * 1024);
        writer.create(os, "OUT.TXT", "\r");
        writer.set_open_end_kept(kept);
        convert_lines(run, reader, translator, writer, nullptr);
        writer.close();
        reader.close();
        EXPECT_EQ(os.contents("OUT.TXT"), kept || !c.open ? c.kept : c.kept + "\r");
      }
    }
  }
}

}  // namespace

// dusmeri's filter of PC text (escape sequences, TAB, the watch for UTF-8) over
// whole files by the conversion loop: the runs of whole lines, their TABs
// expanded inside the run, give what the lines read one by one give.

#include "dusmeri/pc_line_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/line_by_line.h"
#include "core/line_reader.h"
#include "core/line_writer.h"
#include "core/run_failure.h"
#include "dialogue/test_helpers.h"
#include "dusmeri/dusmeri_cli.h"

namespace dusmeri {
namespace {

class RecordingFiles final : public platform::TextStreams {
 public:
  std::string errors;

  void write_stderr(const std::string& text) override { errors += text; }
  int write_stdout_text(const std::string&) override { return 0; }
};

// Passes everything on, and counts the TABs in the runs of lines recoded. With
// `by_recoding`, a run goes through recode_run and then the table, as for a
// translation that puts nothing straight into the output.
class RunWatch final : public LineTranslator {
 public:
  RunWatch(LineTranslator& inner, bool by_recoding) : inner_(inner), by_recoding_(by_recoding) {}
  ByteView translate(RunContext& run, ByteView line, ProgressTicker* ticker) override {
    return inner_.translate(run, line, ticker);
  }
  ByteView translate_piece(RunContext& run, ByteView piece, ProgressTicker* ticker) override {
    return inner_.translate_piece(run, piece, ticker);
  }
  const TranslationCache* plain_cache() const override { return inner_.plain_cache(); }
  ByteBreaks table_breaks() const override { return inner_.table_breaks(); }
  bool recodes_runs() const override { return inner_.recodes_runs(); }
  std::size_t recodable(ByteView ahead) override { return inner_.recodable(ahead); }
  ByteView recode_run(ByteView lines) override {
    run_tabs += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\t'));
    return inner_.recode_run(lines);
  }
  std::size_t translate_run(const TranslationCache& table, ByteView lines,
                            std::uint8_t* out) override {
    if (by_recoding_) return LineTranslator::translate_run(table, lines, out);
    run_tabs += static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\t'));
    return inner_.translate_run(table, lines, out);
  }

  std::size_t run_tabs = 0;

 private:
  LineTranslator& inner_;
  bool by_recoding_;
};

struct Converted {
  ByteString out;
  std::optional<ByteString> failure;
  std::string warnings;
  /// The TABs that went by runs of lines.
  std::size_t run_tabs = 0;
};

// The file converted as dusmeri's command line converts it with `options`
// ("-u", or a long option and its value as "--charset=graphics"), by runs of
// lines where the loop takes them (through recode_run where `by_recoding`), or
// line by line.
Converted convert(const ByteString& text, const std::vector<std::string>& options, bool by_runs,
                  std::size_t block_bytes = std::size_t{64} * 1024, bool by_recoding = false) {
  platform::FakePlatform os;
  os.add_file("IN.TXT", text);
  RecordingFiles files;
  CliFile file(files, "dusmeri", "in.txt");
  const auto program = make_cli_program();
  for (const std::string& option : options) {
    if (option == "-u") {
      program->take_utf8(true);
      continue;
    }
    const std::size_t equals = option.find('=');
    const std::string name = option.substr(2, equals - 2);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    for (const OptionSpec& spec : program->options()) {
      if (spec.long_name == name) program->take_option(spec.id, value);
    }
  }
  FileSetup setup = program->setup(file);
  RunWatch watch(*setup.translator, by_recoding);
  LineByLine line_by_line(*setup.translator);
  LineTranslator& translator =
      by_runs ? static_cast<LineTranslator&>(watch) : static_cast<LineTranslator&>(line_by_line);
  RunContext run(os, os, os, false);
  Converted result;
  LineReader reader(run, block_bytes);
  LineWriter writer(run, block_bytes);
  try {
    reader.open(os, "IN.TXT");
    reader.set_lf_ends_line(setup.lf_ends_line);
    writer.create(os, "OUT.SEQ", setup.line_end);
    convert_lines(run, reader, translator, writer, nullptr, file.lines_done_counter());
    writer.close();
    if (setup.finish) setup.finish();
    result.out = os.contents("OUT.SEQ");
  } catch (const RunFailure& failure) {
    result.failure = failure.message;
  }
  reader.close_quietly();
  writer.close_quietly();
  result.warnings = files.errors;
  result.run_tabs = watch.run_tabs;
  return result;
}

ByteString repeated(const ByteString& text, int times) {
  ByteString out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

struct TabCase {
  const char* what;
  ByteString text;
  std::vector<std::string> options;
  /// The output, where the case gives it exactly ("" leaves it to the line
  /// by line reading).
  ByteString out;
  /// Whether TABs must go by runs of lines (a case of the new path, and not
  /// one that only the line by line reading may take).
  bool runs = true;
};

class PcLineFilterTabs : public ::testing::TestWithParam<TabCase> {};

TEST_P(PcLineFilterTabs, RunsReadAsTheLinesOneByOne) {
  const TabCase& c = GetParam();
  for (const std::size_t block : {std::size_t{64} * 1024, std::size_t{512}}) {
    SCOPED_TRACE("block " + std::to_string(block));
    const Converted runs = convert(c.text, c.options, true, block);
    const Converted lines = convert(c.text, c.options, false, block);
    EXPECT_EQ(runs.out, lines.out);
    EXPECT_EQ(runs.failure, lines.failure);
    EXPECT_EQ(runs.warnings, lines.warnings);
    EXPECT_EQ(lines.run_tabs, 0u);
    if (!c.out.empty()) {
      EXPECT_EQ(runs.out, c.out);
    }
    if (c.runs) {
      EXPECT_GT(runs.run_tabs, 0u) << "no TAB went by a run";
    }
  }
}

// The table gives ASCII letters in the other case, and drops control bytes.
const ByteString kSpaces8(8, ' ');

INSTANTIATE_TEST_SUITE_P(
    , PcLineFilterTabs,
    ::testing::Values(
        // Runs that each fill their room to the byte: 11 bytes a line.
        TabCase{"TAB at column 0", repeated("\tx\r\n", 1000), {}, repeated(kSpaces8 + "X\r", 1000)},
        TabCase{"TAB at column 7", repeated("abcdefg\tx\r\n", 30), {}, repeated("ABCDEFG X\r", 30)},
        TabCase{"TAB at column 8",
                repeated("abcdefgh\tx\r\n", 30),
                {},
                repeated("ABCDEFGH" + kSpaces8 + "X\r", 30)},
        TabCase{"TABs one after another and at the line end",
                repeated("a\t\tb\t\r\n", 30),
                {},
                repeated("A" + ByteString(15, ' ') + "B" + ByteString(7, ' ') + "\r", 30)},
        // Control bytes are dropped by the table and take no column.
        TabCase{"TAB after control bytes",
                repeated("a\x01\x02\x0C\x7F\tx\r\n", 30),
                {},
                repeated(bytes({65, 0xBA}) + ByteString(6, ' ') + "X\r", 30)},
        // A character is one column, however many bytes it takes.
        TabCase{"TAB after UTF-8 characters",
                repeated("\xC3\xA9\xE2\x94\x80\tx\r\n", 30),
                {"-u"},
                repeated(bytes({69, 192}) + ByteString(6, ' ') + "X\r", 30)},
        // Read as code page 437, once the first line has shown the file is no
        // UTF-8: each byte one column.
        TabCase{"TAB after bytes from 128 up in code page 437",
                "\x82\r\n" + repeated("\xC3\xA9\tx\r\n", 30),
                {},
                bytes({69, 13}) + repeated(bytes({171, 176}) + ByteString(6, ' ') + "X\r", 30)},
        // While every line so far was UTF-8, the lines with bytes from 128 up
        // are the watch's, and the ASCII lines with TABs go by runs.
        TabCase{"TAB lines while the watch for UTF-8 is undecided",
                repeated("a\tb\r\n", 40) + "caf\xC3\xA9\tx\r\n" + repeated("a\tb\r\n", 40),
                {},
                ""},
        TabCase{"TAB lines mixed with escape sequences",
                repeated("a\tb\r\n\x1B[31mred\tx\r\n\tc\x1B[m\td\r\n\x1B\tz\r\n", 30),
                {},
                ""},
        TabCase{"TAB lines mixed with escape sequences in UTF-8",
                repeated("\xC3\xA9\tb\r\n\x1B[31m\xE2\x94\x80\tx\r\nq\x1B[1m\t\r\n", 30),
                {"-u"},
                ""},
        TabCase{"lone LF line ends",
                repeated("a\tb\nabcdefgh\tc\n\td\n", 30),
                {},
                repeated("A       B\rABCDEFGH        C\r        D\r", 30)},
        TabCase{"a TAB that ends a line, and one that starts the next",
                repeated("abc\t\n\td\rxy\t\r\tz\n", 30),
                {},
                repeated("ABC     \r        D\rXY      \r        Z\r", 30)},
        TabCase{"lone CR line ends and ends of both ways",
                repeated("a\tb\r\tc\n\td\r\n\te\r\r\n", 30),
                {},
                ""},
        // 200 TABs are 1,600 spaces: more than a run may fill, so the line goes
        // by itself, between runs.
        TabCase{
            "a TAB that would pass the run's room",
            repeated("a\tb\r\n", 20) + ByteString(200, '\t') + "x\r\n" + repeated("a\tb\r\n", 20),
            {},
            repeated("A       B\r", 20) + ByteString(1600, ' ') + "X\r" +
                repeated("A       B\r", 20)},
        TabCase{"runs of lines whose TABs pass the run's room together",
                repeated(ByteString(16, '\t') + "\r\n", 100),
                {},
                repeated(ByteString(128, ' ') + "\r", 100)},
        TabCase{"runs of lines whose TABs pass the run's room together in UTF-8",
                repeated("\xE2\x94\x80" + ByteString(15, '\t') + "\xC3\xA9\n", 100),
                {"-u"},
                ""},
        // A TAB's line starts, and the TAB before it lies, more than one 64-byte
        // word of the run before the TAB's own word.
        TabCase{"TABs far into long lines",
                repeated(ByteString(150, 'a') + "\t" + ByteString(140, 'b') + "\t\x01x\tc\r\n", 8),
                {},
                repeated(ByteString(150, 'A') + ByteString(2, ' ') + ByteString(140, 'B') +
                             ByteString(4, ' ') + "X" + ByteString(7, ' ') + "C\r",
                         8)},
        TabCase{
            "TABs far into long lines of UTF-8",
            repeated(repeated("\xC3\xA9", 100) + "\t" + repeated("\xE2\x94\x80", 70) + "\tx\n", 8),
            {"-u"},
            ""},
        TabCase{"another character set", repeated("a\tB\r\n", 30), {"--charset=graphics"}, ""},
        // The inner translation counts columns in the filtered line.
        TabCase{"invalid UTF-8 after TAB lines names the column after the TAB",
                repeated("ok\tok\r\n", 50) + "\t\xFF\r\n",
                {"-u"},
                ""},
        TabCase{"a dropped character after TAB lines",
                repeated("ok\tok\r\n", 50) + "\t\xE4\xB8\xAD\r\n" + repeated("ok\tok\r\n", 50),
                {"-u"},
                ""},
        TabCase{
            "a line far longer than a block, with TABs",
            repeated("a\tb\r\n", 20) + repeated("xy\t", 30000) + "\r\n" + repeated("a\tb\r\n", 20),
            {},
            ""},
        TabCase{"the classic conversion drops TAB",
                repeated("a\tb\r\n", 30),
                {"--classic"},
                repeated("AB\r", 30),
                false}),
    NamedByWhat());

// Random files of TAB lines among everything else the filter and the reading
// look at, in code page 437 and in UTF-8: the file, the warnings and the
// failure are those of the lines read one by one.
TEST(PcLineFilter, RandomTabLinesReadAsTheLinesOneByOne) {
  const char* const pieces[] = {
      "abc ",     "q",        "\t",           "\t\t",        "1234567", "\x01",     "\x0C",
      "\x1B[31m", "\x1B",     "\r\n",         "\n",          "\r",      "\xC3\xA9", "\xE2\x94\x80",
      "\x82",     "\xDB\xDF", "\xE4\xB8\xAD", "\xE2\x82\xAC"};
  const char* const common[] = {"abc ", "q", "\t", "\r\n"};
  std::mt19937 rng(9437);
  std::size_t run_tabs = 0;
  std::size_t recoded_tabs = 0;
  for (int round = 0; round < 80; ++round) {
    ByteString text = round % 7 == 0 ? "\xEF\xBB\xBF" : "";
    const std::size_t count = 1 + rng() % 4000;
    for (std::size_t k = 0; k < count; ++k) {
      // Mostly letters, TABs and line ends, now and then the rest.
      text +=
          rng() % 4 != 0 ? common[rng() % std::size(common)] : pieces[rng() % std::size(pieces)];
    }
    if (round % 9 == 4) text.insert(rng() % text.size(), "\xFF");
    for (const bool utf8 : {false, true}) {
      SCOPED_TRACE("round " + std::to_string(round) + (utf8 ? " UTF-8" : ""));
      const std::vector<std::string> options =
          utf8 ? std::vector<std::string>{"-u"} : std::vector<std::string>{};
      const Converted runs = convert(text, options, true);
      const Converted lines = convert(text, options, false);
      EXPECT_EQ(runs.out, lines.out);
      EXPECT_EQ(runs.failure, lines.failure);
      EXPECT_EQ(runs.warnings, lines.warnings);
      const Converted recoded = convert(text, options, true, std::size_t{64} * 1024, true);
      EXPECT_EQ(recoded.out, lines.out);
      EXPECT_EQ(recoded.failure, lines.failure);
      EXPECT_EQ(recoded.warnings, lines.warnings);
      run_tabs += runs.run_tabs;
      recoded_tabs += recoded.run_tabs;
    }
  }
  EXPECT_GT(run_tabs, 0u);
  EXPECT_GT(recoded_tabs, 0u);
}

}  // namespace
}  // namespace dusmeri

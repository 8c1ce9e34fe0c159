// kelvaro --ansi as a person uses it: a CBM screen through a pipe as an ANSI
// screen, files named .ans in a batch, the way back through dusmeri --ansi,
// and the options that do not go with it; and dusmeri --ansi's ways of taking
// 80 columns onto 40, --fit and --columns.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

CliResult run(const std::string& program, const std::vector<std::string>& args, const fs::path& cwd,
              const std::string& in = {}) {
  return run_cli({.program = program, .args = args, .cwd = cwd, .stdin_bytes = in});
}

// The text of an ANSI file before its Ctrl-Z, and the SAUCE record's rows.
std::string text_of(const std::string& ans) {
  const std::size_t z = ans.rfind('\x1a');
  EXPECT_NE(z, std::string::npos);
  EXPECT_EQ(ans.size() - z - 1, 128u);
  EXPECT_EQ(ans.substr(z + 1, 7), "SAUCE00");
  return ans.substr(0, z);
}

TEST(KelvaroAnsiCli, AScreenThroughAPipe) {
  TempDir dir;
  // White HI, then a red X in reverse video, on the machine's blue.
  const CliResult r = run(kKelvaro, {"--ansi", "-", "-"}, dir.path(), "\x05HI\x1c\x12X");
  EXPECT_EQ(r.status, ExitStatus::code(0));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(text_of(r.out),
            "\x1b[0m\x1b[1;44mhi\x1b[0;34;41mx\x1b[44m" + std::string(37, ' ') + "\x1b[0m");
  // With -u the glyphs are UTF-8: the graphics set's heart.
  const CliResult u =
      run(kKelvaro, {"--ansi", "-u", "--charset=graphics", "-", "-"}, dir.path(), "\x05\xd3");
  EXPECT_EQ(text_of(u.out), "\x1b[0m\x1b[1;44m\xe2\x99\xa5" + std::string(39, ' ') + "\x1b[0m");
}

TEST(KelvaroAnsiCli, FilesInABatchAndTheWayBack) {
  TempDir dir;
  const std::string menu = kCorpus + "/cbm/menu_main.seq";
  const CliResult r = run(kKelvaro, {"--ansi", "--fit", "-v", "-d", "out", menu}, dir.path());
  EXPECT_EQ(r.status, ExitStatus::code(0));
  EXPECT_TRUE(std::regex_match(r.err, std::regex("kelvaro: .*menu_main.seq -> out/menu_main.ans: "
                                                 "25 rows, .*\n")))
      << r.err;
  ASSERT_TRUE(dir.read("out/menu_main.ans"));
  // dusmeri draws it back onto 80 columns, in the machine's blue.
  const CliResult back =
      run(kDusmeri, {"--ansi", "--width=80", "--background=blu", "out/menu_main.ans", "back.seq"},
          dir.path());
  EXPECT_EQ(back.status, ExitStatus::code(0));
  EXPECT_EQ(back.err, "");
  const std::optional<std::string> seq = dir.read("back.seq");
  ASSERT_TRUE(seq);
  // "Gallery", each letter in the left one of its two cells.
  EXPECT_NE(seq->find("g A L L E R Y"), std::string::npos);
}

TEST(KelvaroAnsiCli, OptionsThatDoNotGoWithIt) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--fit", "--screen"}, "kelvaro: --fit goes only with --ansi\n"},
      {{"--ansi", "--fit", "--width=80"}, "kelvaro: --fit goes only with a 40-column screen\n"},
      {{"--ansi", "--png"}, "kelvaro: --screen, --png and --ansi cannot be used together\n"},
      {{"--ansi", "-x"}, "kelvaro: -x \\(--exact\\) does not go with --ansi\n"},
      {{"--ansi", "--scale=2"}, "kelvaro: --scale goes only with --png or --gif\n"},
      {{"--ansi", "--border=blk"}, "kelvaro: --border goes only with --screen or --png\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-", "-"});
    const CliResult r = run(kKelvaro, args, dir.path(), "x");
    EXPECT_EQ(r.status, ExitStatus::code(2));
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err + "Try 'kelvaro --help'.*\n"))) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

TEST(DusmeriFitAndColumns, EightyColumnsOntoForty) {
  TempDir dir;
  // An upper half beside a blank is the upper left quarter (190); two full
  // blocks a solid cell; a letter beside a blank keeps its glyph.
  const CliResult fit =
      run(kDusmeri, {"--ansi", "--fit", "-", "-"}, dir.path(), "\xdf \xdb\xdb AB");
  EXPECT_EQ(fit.status, ExitStatus::code(0));
  EXPECT_EQ(fit.out, "\x9b\xbe\x12\x20\x92\x61\x62");
  EXPECT_EQ(fit.err, "");
  // Two letters in one cell: the left kept, the warning says so.
  const CliResult text = run(kDusmeri, {"--ansi", "--fit", "-", "-"}, dir.path(), "ABCD");
  EXPECT_EQ(text.out, "\x9b\x61\x63");
  EXPECT_EQ(text.err,
            "dusmeri: standard input: 2 characters of text left out, each the second of two "
            "that --fit puts in one cell (--columns=FROM-TO keeps text whole)\n");
  // A window of columns 3 to 5.
  const CliResult crop =
      run(kDusmeri, {"--ansi", "--columns=3-5", "-", "-"}, dir.path(), "abcdefghij");
  EXPECT_EQ(crop.out, "\x9b\x43\x44\x45");
  EXPECT_EQ(crop.err, "dusmeri: standard input: 7 non-blank cells outside columns 3-5 left out\n");
}

TEST(DusmeriFitAndColumns, BadValuesAndCombinations) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--ansi", "--columns=5"}, "dusmeri: invalid columns '5' .*\n"},
      {{"--ansi", "--columns=9-3"}, "dusmeri: invalid columns '9-3' .*\n"},
      {{"--ansi", "--columns=1-2000"}, "dusmeri: invalid columns '1-2000' .*\n"},
      {{"--ansi", "--fit", "--columns=1-40"},
       "dusmeri: --fit and --columns cannot be used together\n"},
      {{"--fit"}, "dusmeri: --fit goes only with --ansi\n"},
      {{"--columns=1-40"}, "dusmeri: --columns goes only with --ansi\n"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-", "-"});
    const CliResult r = run(kDusmeri, args, dir.path(), "x");
    EXPECT_EQ(r.status, ExitStatus::code(2));
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err + "Try 'dusmeri --help'.*\n"))) << r.err;
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace e2e

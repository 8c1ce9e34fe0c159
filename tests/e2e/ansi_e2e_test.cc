// dusmeri --ansi as a person runs it: ANSI screens through pipes and files, the
// corpus's real screen, the warning for what a 40-column screen cannot hold,
// and a clear message for every input it cannot draw.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kEsc = "\x1b[";
const std::string kTryHelp = "Try 'dusmeri --help' for more information.\n";

// A SAUCE record for an ANSI file of `width` columns.
std::string sauce(int width) {
  std::string r = "SAUCE00" + std::string(87, ' ');
  r += '\x01';
  r += '\x01';
  r += static_cast<char>(width & 0xFF);
  r += static_cast<char>(width >> 8);
  r += std::string(30, '\0');
  return r;
}

struct AnsiCase {
  const char* name;
  std::vector<std::string> args;
  std::string in;
  int status = 0;
  std::string out = {};  // standard output, exactly
  std::string err = {};  // standard error, as a regular expression; "" is nothing
};

void PrintTo(const AnsiCase& c, std::ostream* os) {
  *os << c.name;
}

class AnsiRuns : public ::testing::TestWithParam<AnsiCase> {};

TEST_P(AnsiRuns, StatusAndStreams) {
  const AnsiCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"-", "-"});
  const CliResult r =
      run_cli({.program = kDusmeri, .args = args, .cwd = dir.path(), .stdin_bytes = c.in});
  EXPECT_EQ(r.status, ExitStatus::code(c.status));
  EXPECT_EQ(r.out, c.out) << escaped(r.out);
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << escaped(r.err);
  }
}

// The colour codes are those of the CBM colours nearest to the PC's: bright
// yellow 158, blue 31, light grey 155, green 30.
INSTANTIATE_TEST_SUITE_P(
    Dusmeri, AnsiRuns,
    ::testing::Values(
        AnsiCase{"colour codes and the table's letters",
                 {"--ansi"},
                 kEsc + "1;33mHi" + kEsc + "0m",
                 0,
                 "\x9e\x68\x49"},
        AnsiCase{"another background in reverse video, a blank between",
                 {"--ansi", "--background=blk"},
                 kEsc + "44mA" + kEsc + "0m B",
                 0,
                 "\x12\x1f\x61\x92\x20\x9b\x62"},
        AnsiCase{"a full CBM row wraps, a CR ends a short one",
                 {"--ansi"},
                 std::string(40, 'x') + "\r\ny\r\nz",
                 0,
                 "\x9b" + std::string(40, 'X') + "Y\rZ"},
        AnsiCase{"the lead, then the clear-screen code",
                 {"--ansi", "--clear", "--lead"},
                 "x",
                 0,
                 "\x0e\x93\x9b\x58"},
        AnsiCase{"UTF-8: a byte-order mark skipped, a full block in reverse video",
                 {"--ansi", "-u"},
                 "\xEF\xBB\xBF" + kEsc + "32m\xE2\x96\x88",
                 0,
                 "\x12\x1e\x20"},
        AnsiCase{"cells beyond 40 columns",
                 {"--ansi"},
                 std::string(41, ' ') + "ab",
                 0,
                 "",
                 "dusmeri: standard input: 2 non-blank cells beyond column 40 left out "
                 "\\(--width=80 keeps 80 columns, --fit takes 80 onto 40\\)\n"},
        AnsiCase{"80 columns keep them",
                 {"--ansi", "--width=80"},
                 std::string(41, ' ') + "ab",
                 0,
                 std::string(41, ' ') + "\x9b" + "AB"},
        AnsiCase{"a background chosen repaints no cell: the PC's black stays, in reverse video",
                 {"--ansi", "--background=wht"},
                 "Hi" + kEsc + "40m \x1a" + sauce(40),
                 0,
                 "\x12\x90hI " + std::string(36, ' ') + "\x9d\x94 "},
        AnsiCase{"-v names the background chosen, as kelvaro --background takes it",
                 {"--ansi", "-v"},
                 kEsc + "30;46mA" + kEsc + "36;40mB",
                 0,
                 "\x12\x9f\x61\x92\x62",
                 "dusmeri: standard input -> standard output: 1 line, [0-9]+ bytes in, 5 bytes "
                 "out, background blk\n"},
        AnsiCase{"CSI 2 J erases in the current background",
                 {"--ansi"},
                 kEsc + "44mab" + kEsc + "2J" + kEsc + "31mX",
                 0,
                 "\x1cx"},
        AnsiCase{
            "a broken sequence is left out whole", {"--ansi"}, "x" + kEsc + "1;-2my", 0, "\x9bXY"},
        AnsiCase{
            "UTF-8: other scripts in Latin letters; an emoji keeps its two cells, blank, counted",
            {"--ansi", "-u"},
            "ab \xD0\x9F\xD1\x80\xD0\xB8 \xF0\x9F\x98\x80"
            "c",
            0,
            "\x9b\x41\x42 \x70\x52\x49   \x43",
            "dusmeri: standard input: 1 character has no CBM or code page 437 equivalent "
            "and was dropped \\(the first at line 1, column 8\\)\n"},
        AnsiCase{"UTF-8 read as code page 437 gets a hint",
                 {"--ansi"},
                 "\xD0\x9F",
                 0,
                 "\x9b\xbd"
                 "F",
                 "dusmeri: standard input: looks like UTF-8 text but was read as code page 437; "
                 "use -u to read it as UTF-8\n"},
        AnsiCase{"a width the CBM has not",
                 {"--ansi", "--width=50"},
                 "",
                 2,
                 "",
                 "dusmeri: invalid width '50' \\(choose 40 or 80\\)\n" + kTryHelp},
        AnsiCase{"a colour the CBM has not",
                 {"--ansi", "--background=pink"},
                 "",
                 2,
                 "",
                 "dusmeri: invalid colour 'pink' \\(a name such as blk, wht, lblu, light blue "
                 "or gry3, or 0 to 15\\)\n" +
                     kTryHelp},
        AnsiCase{"a width with a leading zero, as kelvaro reads it",
                 {"--ansi", "--width=040"},
                 "ab",
                 0,
                 "\x9b"
                 "AB",
                 ""},
        AnsiCase{"--width without --ansi",
                 {"--width=80"},
                 "ab",
                 2,
                 "",
                 "dusmeri: --width goes only with --ansi\n" + kTryHelp},
        AnsiCase{"--background without --ansi",
                 {"--background=blu"},
                 "ab",
                 2,
                 "",
                 "dusmeri: --background goes only with --ansi\n" + kTryHelp},
        AnsiCase{"--clear without --ansi, after the names",
                 {"-u", "--clear"},
                 "ab",
                 2,
                 "",
                 "dusmeri: --clear goes only with --ansi\n" + kTryHelp},
        AnsiCase{"brace names and --ansi",
                 {"--names=petcat", "--ansi"},
                 "ab",
                 2,
                 "",
                 "dusmeri: -c \\(--names\\) does not go with --ansi\n" + kTryHelp},
        AnsiCase{"the dialogue's table and --ansi",
                 {"--ansi", "--classic"},
                 "ab",
                 2,
                 "",
                 "dusmeri: --classic does not go with --ansi\n" + kTryHelp},
        AnsiCase{"invalid UTF-8",
                 {"--ansi", "-u"},
                 "ab\nc\xFF",
                 1,
                 "",
                 "dusmeri: standard input: line 2, column 2: invalid UTF-8\n"},
        AnsiCase{"a SAUCE width beyond any screen",
                 {"--ansi"},
                 "ab\x1a" + sauce(2000),
                 1,
                 "",
                 "dusmeri: standard input: its SAUCE record asks for 2000 columns, more than the "
                 "1024 of the widest screen drawn; not converted\n"},
        AnsiCase{"a screen without end",
                 {"--ansi"},
                 kEsc + "20000Bx",
                 1,
                 "",
                 "dusmeri: standard input: the screen is taller than 10000 rows\n"}));

// The corpus's ANSI screen, as files: its escape sequences and its SAUCE
// record never reach the CBM text, and the output appears whole.
TEST(AnsiCorpus, RealScreenConverts) {
  TempDir dir;
  const std::string art = (fs::path(kCorpus) / "ibm" / "n-silove.ans").string();
  for (const std::string width : {"40", "80"}) {
    const CliResult r =
        run_cli({.program = kDusmeri,
                 .args = {"--ansi", "--width=" + width, art, "out" + width + ".seq"},
                 .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(0));
    if (width == "40") {
      EXPECT_TRUE(std::regex_match(
          r.err,
          std::regex("dusmeri: .*n-silove.ans: [0-9]+ non-blank cells beyond column 40 "
                     "left out \\(--width=80 keeps 80 columns, --fit takes 80 onto 40\\)\n")))
          << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    const std::optional<std::string> out = dir.read("out" + width + ".seq");
    ASSERT_TRUE(out);
    EXPECT_GT(out->size(), 500u);
    EXPECT_EQ(out->find('\x1b'), std::string::npos);
    EXPECT_EQ(out->find("SAUCE"), std::string::npos);
    EXPECT_EQ(out->find("[0m"), std::string::npos);
  }
  // Without -f an existing output stays as it was.
  const CliResult again =
      run_cli({.program = kDusmeri, .args = {"--ansi", art, "out40.seq"}, .cwd = dir.path()});
  EXPECT_EQ(again.status, ExitStatus::code(1));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"out40.seq", "out80.seq"}));
}

// Options that do not go together are refused once, before any file.
TEST(AnsiOptions, RefusedBeforeAnyFile) {
  TempDir dir;
  dir.write("a.ans", "a");
  dir.write("b.ans", "b");
  const CliResult r = run_cli(
      {.program = kDusmeri, .args = {"--clear", "-d", "out", "a.ans", "b.ans"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(2));
  EXPECT_EQ(r.err, "dusmeri: --clear goes only with --ansi\n" + kTryHelp);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a.ans", "b.ans"}));
}

// A failed screen leaves no output behind.
TEST(AnsiCorpus, FailureLeavesNoFile) {
  TempDir dir;
  dir.write("tall.ans", kEsc + "20000Bx");
  const CliResult r =
      run_cli({.program = kDusmeri, .args = {"--ansi", "tall.ans", "out.seq"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"tall.ans"}));
}

// A file longer than the reader holds is read as it comes, with no limit on its
// size: an animation of 2 MiB that clears its screen again and again ends as
// its last picture.
TEST(AnsiCorpus, ConvertsAFileLongerThanItHoldsAsItComes) {
  TempDir dir;
  std::string frames;
  while (frames.size() <= (2u << 20)) frames += "\x1b[2J\x1b[31mframe";
  dir.write("huge.ans", frames + "\x1b[2J\x1b[32mlast");
  const CliResult r =
      run_cli({.program = kDusmeri, .args = {"--ansi", "huge.ans", "-"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, "\x1eLAST");
}

// A signal during a long drawing (a screen of 1024 columns, SAUCE, whose line
// is erased again and again) ends it with the signal's status and leaves no
// output; the drawing looks at a pending signal between its pieces, as the
// reader's unit test counts.
TEST(AnsiCorpus, SigtermEndsALongDrawing) {
  TempDir dir;
  std::string record = "SAUCE00" + std::string(87, ' ');
  record += std::string("\x01\x01\x00\x04", 4) + std::string(6, '\0') + std::string(2, '\0') +
            std::string(22, '\0');
  std::string erases = "\x1b[44m";
  while (erases.size() < (900u << 10)) erases += "\x1b[K";
  dir.write("wide.ans", erases + "\x1a" + record);
  CliProcess run(
      {.program = kDusmeri, .args = {"--ansi", "wide.ans", "out.seq"}, .cwd = dir.path()});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(run.send_signal(SIGTERM));
  const CliResult r = run.finish(std::chrono::seconds(3));
  EXPECT_EQ(r.status, ExitStatus::code(128 + SIGTERM));
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"wide.ans"}));
}

}  // namespace
}  // namespace e2e

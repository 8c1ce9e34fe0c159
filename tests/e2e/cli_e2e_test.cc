// Both programs as command-line tools: paths used as given, '-' for standard
// input and output, -d batches, outputs that appear only when whole, messages on
// standard error, exit statuses, and the same bytes as the dialogue gives.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fault_helpers.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// A regular expression that matches exactly `text`.
std::string lit(std::string_view text) {
  static const std::string special = R"(\^$.|?*+()[]{}/)";
  std::string out;
  for (char c : text) {
    if (special.find(c) != std::string::npos) out += '\\';
    out += c;
  }
  return out;
}

// The usage hint that ends every usage error.
std::string try_help(const std::string& program) {
  return "Try '" + program + " --help' for more information.\n";
}

std::string name_of(const std::string& program) {
  return fs::path(program).filename().string();
}

// Makes the entries of `files` under `dir`: "<dir>" is a directory, anything
// else a file of those bytes, its directories made as needed.
void make(const TempDir& dir, const Tree& files) {
  for (const auto& [name, bytes] : files) {
    const fs::path path = dir / name;
    if (bytes == "<dir>") {
      fs::create_directories(path);
      continue;
    }
    fs::create_directories(path.parent_path());
    dir.write(name, bytes);
  }
}

// A CBM fixture and what kelvaro makes of it: the clear-screen code, letters of
// both cases, the horizontal line (code page 437 196, U+2500 in UTF-8).
const std::string kCbm = bytes({147, 'H', 'I', 13, 0xC1, 'b', 96, 13});
const std::string kIbmNames = "{Clr}hi\r\nAB" + bytes({196}) + "\r\n";
const std::string kIbmMissOut = "hi\r\nAB" + bytes({196}) + "\r\n";
const std::string kUtf8Names = "{Clr}hi\nAB\xE2\x94\x80\n";
const std::string kUtf8MissOut = "hi\nAB\xE2\x94\x80\n";
// Another CBM file, to tell the outputs of a batch apart.
const std::string kCbm2 = "12\r34\r";
const std::string kIbm2 = "12\r\n34\r\n";

// An IBM fixture with every line end the command line takes, a last line
// without one, and letters whose case the CBM code swaps.
const std::string kIbm = "Ab1\r\nC\rD\nE";
const std::string kPetscii = "aB1\rc\rd\re\r";

// A line longer than the dialogue takes, and its conversion.
const std::string kLong = "1\r" + std::string(40000, '7') + "\r3\r";
const std::string kLongIbm = "1\r\n" + std::string(40000, '7') + "\r\n3\r\n";

// ---------------------------------------------------------------------------
// Runs that share one shape: files made first, a run, then its status, its two
// output streams and every entry of the directory afterwards.

struct RunCase {
  const char* name;
  std::string program = kKelvaro;
  std::vector<std::string> args = {};
  Tree before = {};  // entries made first
  std::string stdin_bytes = {};
  int status = 0;
  std::string out = {};  // standard output, exactly
  std::string err = {};  // standard error, as a regular expression; "" is nothing at all
  Tree changed = {};     // entries the run adds or rewrites; every other stays as it was
  std::optional<mode_t> umask = {};
  std::vector<std::pair<std::string, int>> modes_before = {};
  std::vector<std::pair<std::string, int>> modes_after = {};
};

void PrintTo(const RunCase& c, std::ostream* os) {
  *os << c.name;
}

class CliRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(CliRuns, StatusStreamsAndFiles) {
  const RunCase& c = GetParam();
  TempDir dir;
  make(dir, c.before);
  for (const auto& [name, mode] : c.modes_before) fs::permissions(dir / name, fs::perms(mode));
  Tree expected = tree(dir.path());
  for (const auto& [name, bytes] : c.changed) expected[name] = bytes;

  const CliResult r = run_cli({.program = c.program,
                               .args = c.args,
                               .cwd = dir.path(),
                               .stdin_bytes = c.stdin_bytes,
                               .umask = c.umask});

  EXPECT_EQ(r.status, ExitStatus::code(c.status));
  EXPECT_EQ(r.out, c.out) << escaped(r.out);
  if (c.err.empty()) {
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err)))
        << "standard error: \"" << escaped(r.err) << "\"\nexpected: " << escaped(c.err);
  }
  EXPECT_EQ(tree(dir.path()), expected);
  for (const auto& [name, mode] : c.modes_after) {
    EXPECT_EQ(mode_of(dir / name), mode) << name;
  }
}

const std::string kNoSuchFile = "No such file or directory";

INSTANTIATE_TEST_SUITE_P(
    , CliRuns,
    ::testing::Values(
        // Each option, and success in silence.
        RunCase{.name = "KelvaroNamesByDefault",
                .args = {"in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmNames}}},
        RunCase{.name = "KelvaroShortC",
                .args = {"-c", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmNames}}},
        RunCase{.name = "KelvaroLongNames",
                .args = {"--names", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmNames}}},
        RunCase{.name = "KelvaroShortM",
                .args = {"-m", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmMissOut}}},
        RunCase{.name = "KelvaroLongMissOutByPrefix",
                .args = {"--miss", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmMissOut}}},
        RunCase{.name = "KelvaroUtf8",
                .args = {"-u", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kUtf8Names}}},
        RunCase{.name = "KelvaroUtf8MissOutClustered",
                .args = {"-mu", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kUtf8MissOut}}},
        RunCase{.name = "KelvaroUtf8Long",
                .args = {"--utf8", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kUtf8Names}}},
        // kelvaro keeps CR as its only line end: a lone LF is data, with -u too.
        RunCase{.name = "KelvaroLoneLfIsData",
                .args = {"-u", "in.seq", "out.txt"},
                .before = {{"in.seq", "A\nB\rC\r\n"}},
                .changed = {{"out.txt", "a{CTRL+J}b\nc\n"}}},
        RunCase{.name = "DusmeriEveryLineEnd",
                .program = kDusmeri,
                .args = {"in.txt", "out.seq"},
                .before = {{"in.txt", kIbm}},
                .changed = {{"out.seq", kPetscii}}},
        // A lone LF followed by CR, or by CR LF, is two line ends for dusmeri.
        RunCase{.name = "DusmeriLfBeforeCr",
                .program = kDusmeri,
                .args = {"in.txt", "out.seq"},
                .before = {{"in.txt", "A\n\rB\n\nC\r\r\nD"}},
                .changed = {{"out.seq", "a\r\rb\r\rc\r\rd\r"}}},
        RunCase{.name = "OptionsAfterNames",
                .args = {"in.seq", "out.txt", "-m"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmMissOut}}},
        RunCase{.name = "DashDashEndsOptions",
                .args = {"--", "-m.seq", "-f"},
                .before = {{"-m.seq", kCbm}},
                .changed = {{"-f", kIbmNames}}},
        // Paths exactly as given: blanks, lower case, long names, other directories.
        RunCase{.name = "PathsUsedAsGiven",
                .args = {"cbm files/Main Menu of the board.seq",
                         "work/../work/out dir/converted main menu.text"},
                .before = {{"work", "<dir>"},
                           {"work/out dir", "<dir>"},
                           {"cbm files/Main Menu of the board.seq", kCbm}},
                .changed = {{"work/out dir/converted main menu.text", kIbmNames}}},
        RunCase{.name = "NoCaseInsensitiveSearch",
                .args = {"MENU.SEQ", "out.txt"},
                .before = {{"menu.seq", kCbm}},
                .status = 1,
                .err = lit("kelvaro: MENU.SEQ: " + kNoSuchFile + "\n")},
        RunCase{.name = "AbsentInput",
                .program = kDusmeri,
                .args = {"absent.txt", "out.seq"},
                .status = 1,
                .err = lit("dusmeri: absent.txt: " + kNoSuchFile + "\n")},
        RunCase{.name = "DirectoryIsAFile",
                .program = kDusmeri,
                .args = {"-d", "in.txt", "in.txt"},
                .before = {{"in.txt", "x"}},
                .status = 1,
                .err = lit("dusmeri: in.txt: Not a directory\n")},
        RunCase{.name = "DirectoryUnderAFile",
                .program = kDusmeri,
                .args = {"-d", "in.txt/sub", "in.txt"},
                .before = {{"in.txt", "x"}},
                .status = 1,
                .err = lit("dusmeri: in.txt/sub: Not a directory\n")},
        RunCase{.name = "InputIsADirectory",
                .args = {"dd", "out.txt"},
                .before = {{"dd", "<dir>"}},
                .status = 1,
                .err = "kelvaro: dd: [^\n]+\n"},
        // Standard input and output as '-'.
        RunCase{.name = "StdinToFile",
                .args = {"-", "out.txt"},
                .stdin_bytes = kCbm,
                .changed = {{"out.txt", kIbmNames}}},
        RunCase{.name = "FileToStdout",
                .args = {"-m", "in.seq", "-"},
                .before = {{"in.seq", kCbm}},
                .out = kIbmMissOut},
        RunCase{.name = "Filter", .args = {"-u", "-", "-"}, .stdin_bytes = kCbm, .out = kUtf8Names},
        RunCase{.name = "DusmeriFilter",
                .program = kDusmeri,
                .args = {"-", "-"},
                .stdin_bytes = kIbm,
                .out = kPetscii},
        // Empty inputs give empty outputs.
        RunCase{.name = "KelvaroEmptyFile",
                .args = {"in.seq", "out.txt"},
                .before = {{"in.seq", ""}},
                .changed = {{"out.txt", ""}}},
        RunCase{.name = "DusmeriEmptyFile",
                .program = kDusmeri,
                .args = {"in.txt", "out.seq"},
                .before = {{"in.txt", ""}},
                .changed = {{"out.seq", ""}}},
        RunCase{.name = "EmptyFilter", .args = {"-", "-"}},
        // An existing output: refused, or replaced whole with -f, keeping its mode.
        RunCase{.name = "ExistingOutputRefused",
                .args = {"in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}, {"out.txt", "old contents\r\n"}},
                .status = 1,
                .err = "kelvaro: out\\.txt: [^\n]*exists[^\n]*\n"},
        RunCase{.name = "ExistingOutputReplacedWhole",
                .args = {"-f", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm},
                           {"out.txt", "old contents, far longer than the new ones\r\n"}},
                .changed = {{"out.txt", kIbmNames}},
                .umask = 077,
                .modes_before = {{"out.txt", 0604}},
                .modes_after = {{"out.txt", 0604}}},
        RunCase{.name = "ExistingOutputReplacedLongForce",
                .program = kDusmeri,
                .args = {"in.txt", "--force", "out.seq"},
                .before = {{"in.txt", kIbm}, {"out.seq", std::string(3000, 'x')}},
                .changed = {{"out.seq", kPetscii}},
                .umask = 0,
                .modes_before = {{"out.seq", 0600}},
                .modes_after = {{"out.seq", 0600}}},
        RunCase{.name = "NewFileModeUnderUmask027",
                .args = {"in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .changed = {{"out.txt", kIbmNames}},
                .umask = 027,
                .modes_after = {{"out.txt", 0640}}},
        RunCase{.name = "OutputIsADirectory",
                .args = {"-f", "in.seq", "dd"},
                .before = {{"in.seq", kCbm}, {"dd", "<dir>"}},
                .status = 1,
                .err = "kelvaro: dd: [^\n]+\n"},
        RunCase{.name = "OutputInAnAbsentDirectory",
                .args = {"in.seq", "absent/out.txt"},
                .before = {{"in.seq", kCbm}},
                .status = 1,
                .err = lit("kelvaro: absent/out.txt: " + kNoSuchFile + "\n")},
        RunCase{.name = "DeviceOutputWrittenAsItIs",
                .args = {"in.seq", "/dev/null"},
                .before = {{"in.seq", kCbm}}},
        // A failure inside a file names its line and leaves no output.
        RunCase{.name = "ALongLineGoesThroughWhole",
                .args = {"long.seq", "out.txt"},
                .before = {{"long.seq", kLong}},
                .changed = {{"out.txt", kLongIbm}}},
        // Batches into a directory.
        RunCase{.name = "BatchMakesTheDirectory",
                .args = {"-d", "out", "a.seq", "sub/Main Menu.SEQ", "c.x.seq", "noext"},
                .before = {{"a.seq", kCbm},
                           {"sub/Main Menu.SEQ", kCbm2},
                           {"c.x.seq", kCbm},
                           {"noext", kCbm2}},
                .changed = {{"out", "<dir>"},
                            {"out/a.txt", kIbmNames},
                            {"out/Main Menu.txt", kIbm2},
                            {"out/c.x.txt", kIbmNames},
                            {"out/noext.txt", kIbm2}}},
        RunCase{.name = "BatchIntoExistingDirectoryJoinedValue",
                .args = {"-mdout", "a.seq"},
                .before = {{"a.seq", kCbm}, {"out", "<dir>"}},
                .changed = {{"out/a.txt", kIbmMissOut}}},
        RunCase{.name = "DusmeriBatch",
                .program = kDusmeri,
                .args = {"--directory=cbm", "notes.TXT", "plain"},
                .before = {{"notes.TXT", kIbm}, {"plain", ""}},
                .changed = {{"cbm", "<dir>"}, {"cbm/notes.seq", kPetscii}, {"cbm/plain.seq", ""}}},
        RunCase{.name = "BatchGoesOnAfterAnAbsentInput",
                .args = {"-d", "out", "a.seq", "absent.seq", "c.seq"},
                .before = {{"a.seq", kCbm}, {"c.seq", kCbm2}},
                .status = 1,
                .err = lit("kelvaro: absent.seq: " + kNoSuchFile + "\n"),
                .changed = {{"out", "<dir>"}, {"out/a.txt", kIbmNames}, {"out/c.txt", kIbm2}}},
        RunCase{.name = "BatchTakesALongLine",
                .args = {"-d", "out", "a.seq", "long.seq", "c.seq"},
                .before = {{"a.seq", kCbm}, {"long.seq", kLong}, {"c.seq", kCbm2}},
                .changed = {{"out", "<dir>"},
                            {"out/a.txt", kIbmNames},
                            {"out/long.txt", kLongIbm},
                            {"out/c.txt", kIbm2}}},
        RunCase{.name = "BatchRefusesAnExistingOutput",
                .args = {"-d", "out", "a.seq", "c.seq"},
                .before = {{"a.seq", kCbm}, {"c.seq", kCbm2}, {"out/a.txt", "old\r\n"}},
                .status = 1,
                .err = "kelvaro: out/a\\.txt: [^\n]*exists[^\n]*\n",
                .changed = {{"out/c.txt", kIbm2}}},
        RunCase{.name = "BatchReplacesWithForce",
                .args = {"-fd", "out", "a.seq", "c.seq"},
                .before = {{"a.seq", kCbm}, {"c.seq", kCbm2}, {"out/a.txt", "old\r\n"}},
                .changed = {{"out/a.txt", kIbmNames}, {"out/c.txt", kIbm2}}},
        RunCase{.name = "BatchRefusesTheSecondOfTwoOutputs",
                .args = {"-d", "out", "a.seq", "sub/a.seq", "c.seq"},
                .before = {{"a.seq", kCbm}, {"sub/a.seq", kCbm2}, {"c.seq", kCbm2}},
                .status = 1,
                .err = "kelvaro: sub/a\\.seq: [^\n]*\n",
                .changed = {{"out", "<dir>"}, {"out/a.txt", kIbmNames}, {"out/c.txt", kIbm2}}},
        // A name is taken only by an output really written: an input that
        // failed, or was refused, leaves it to the next input of that name.
        RunCase{.name = "BatchAFailedInputLeavesItsOutputNameFree",
                .args = {"-d", "out", "absent/a.seq", "a.seq"},
                .before = {{"a.seq", kCbm}},
                .status = 1,
                .err = lit("kelvaro: absent/a.seq: " + kNoSuchFile + "\n"),
                .changed = {{"out", "<dir>"}, {"out/a.txt", kIbmNames}}},
        RunCase{.name = "BatchARefusedInputLeavesItsOutputNameFree",
                .args = {"-d", "out", "a.seq", "absent/a.seq"},
                .before = {{"a.seq", kCbm}, {"out/a.txt", "old\r\n"}},
                .status = 1,
                .err = "kelvaro: out/a\\.txt: [^\n]*exists[^\n]*\n" +
                       lit("kelvaro: absent/a.seq: " + kNoSuchFile + "\n")},
        RunCase{.name = "BatchNewFileModeUnderUmask027",
                .args = {"-d", "out", "a.seq"},
                .before = {{"a.seq", kCbm}},
                .changed = {{"out", "<dir>"}, {"out/a.txt", kIbmNames}},
                .umask = 027,
                .modes_after = {{"out/a.txt", 0640}}},
        // The directory appears with the first output: a batch that converts
        // nothing makes none.
        RunCase{.name = "BatchMakesNoDirectoryWhenNothingConverts",
                .args = {"-d", "out", "absent.seq", "dir.seq"},
                .before = {{"dir.seq", "<dir>"}},
                .status = 1,
                .err = lit("kelvaro: absent.seq: " + kNoSuchFile +
                           "\nkelvaro: dir.seq: is a directory\n")},
        // An input that is a directory, told by its failed read: the files
        // beside it are converted, and its own output is never made.
        RunCase{.name = "BatchInputADirectoryAmongFiles",
                .args = {"-d", "out", "dir.seq", "a.seq"},
                .before = {{"a.seq", kCbm}, {"dir.seq", "<dir>"}, {"out", "<dir>"}},
                .status = 1,
                .err = lit("kelvaro: dir.seq: is a directory\n"),
                .changed = {{"out/a.txt", kIbmNames}}},
        RunCase{.name = "InputADirectoryMakesNoOutput",
                .args = {"dir.seq", "out.txt"},
                .before = {{"dir.seq", "<dir>"}},
                .status = 1,
                .err = lit("kelvaro: dir.seq: is a directory\n")},
        RunCase{.name = "BatchDirectoryIsAFile",
                .args = {"-d", "plain", "a.seq"},
                .before = {{"a.seq", kCbm}, {"plain", "data"}},
                .status = 1,
                .err = "kelvaro: plain: [^\n]+\n"},
        // -v: one line per converted file, on standard error.
        RunCase{.name = "VerboseOneFile",
                .args = {"-v", "in.seq", "out.txt"},
                .before = {{"in.seq", kCbm}},
                .err = "kelvaro: [^\n]*in\\.seq[^\n]*out\\.txt[^\n]*\n",
                .changed = {{"out.txt", kIbmNames}}},
        RunCase{.name = "VerboseBatch",
                .program = kDusmeri,
                .args = {"--verbose", "-d", "out", "a.txt", "absent.txt", "c.txt"},
                .before = {{"a.txt", kIbm}, {"c.txt", "1\r\n"}},
                .status = 1,
                .err = "dusmeri: [^\n]*a\\.txt[^\n]*out/a\\.seq[^\n]*\n" +
                       lit("dusmeri: absent.txt: " + kNoSuchFile + "\n") +
                       "dusmeri: [^\n]*c\\.txt[^\n]*out/c\\.seq[^\n]*\n",
                .changed = {{"out", "<dir>"}, {"out/a.seq", kPetscii}, {"out/c.seq", "1\r"}}},
        // The input itself is never the output, not even with -f.
        RunCase{.name = "InputAsOutputRefused",
                .args = {"-f", "in.seq", "./in.seq"},
                .before = {{"in.seq", kCbm}},
                .status = 1,
                .err = lit("kelvaro: ./in.seq: is the input file itself; choose another name for "
                           "the output\n")},
        // The lossless path: the check mark (186) has no code page 437 glyph,
        // ESC (27) no name; with -u the check mark is its own character.
        RunCase{.name = "KelvaroExact",
                .args = {"-x", "in.seq", "out.txt"},
                .before = {{"in.seq", bytes({186, 65, 27, 13})}},
                .changed = {{"out.txt", "{$ba}a{$1b}\r\n"}}},
        RunCase{.name = "KelvaroExactUtf8",
                .args = {"--exact", "-u", "in.seq", "out.txt"},
                .before = {{"in.seq", bytes({186, 65, 27, 13})}},
                .changed = {{"out.txt",
                             "\xE2\x9C\x93"
                             "a{$1b}\n"}}},
        // The graphics set: 65 is a capital, 97 the spade.
        RunCase{.name = "KelvaroGraphicsSet",
                .args = {"--charset=graphics", "-xu", "in.seq", "out.txt"},
                .before = {{"in.seq", bytes({65, 97, 13})}},
                .changed = {{"out.txt", "A\xE2\x99\xA0\n"}}},
        // auto starts in the graphics set and follows the switch to text (14).
        RunCase{.name = "KelvaroAutoSet",
                .args = {"--charset", "auto", "-u", "-x", "in.seq", "out.txt"},
                .before = {{"in.seq", bytes({97, 13, 14, 97, 13})}},
                .changed = {{"out.txt", "\xE2\x99\xA0\n{CTRL+N}A\n"}}},
        RunCase{.name = "DusmeriNamesReadBack",
                .program = kDusmeri,
                .args = {"-c", "in.txt", "out.seq"},
                .before = {{"in.txt", "{clr}{Yel}x{$41}{down*2}{nope}\n"}},
                .err = lit("dusmeri: in.txt: line 1, column 25: unknown brace name {nope}, kept "
                           "as text\n"),
                .changed = {{"out.seq",
                             bytes({147, 158, 88, 65, 17, 17, 179, 78, 79, 80, 69, 171, 13})}}},
        RunCase{.name = "DusmeriUtf8",
                .program = kDusmeri,
                .args = {"-u", "in.txt", "out.seq"},
                .before = {{"in.txt", "h\xC3\xA9\xE2\x9C\x93\n"}},
                .changed = {{"out.seq", bytes({72, 69, 186, 13})}}},  // small h, small e, ✓
        RunCase{.name = "DusmeriInvalidUtf8",
                .program = kDusmeri,
                .args = {"-u", "in.txt", "out.seq"},
                .before = {{"in.txt", "ok\nab\xFF\n"}},
                .status = 1,
                .err = lit("dusmeri: in.txt: line 2, column 3: invalid UTF-8\n")},
        RunCase{.name = "DusmeriLeadForTheGraphicsSet",
                .program = kDusmeri,
                .args = {"--lead", "--charset=graphics", "in.txt", "out.seq"},
                .before = {{"in.txt", "ab\n"}},
                .changed = {{"out.seq", bytes({142, 65, 66, 13})}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Standard input or output that is the other file, by the shell's redirection:
// refused before anything is written, even with -f, as a name of it is. An
// output appended to its own input would otherwise be read again for ever.
TEST(CliInputAsOutput, StandardStreamsThatAreTheOtherFileAreRefused) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool stdin_is_file;
    bool stdout_is_file;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"output appended to the input", {"-u", "f.seq", "-"}, false, true, "standard output"},
      {"screen appended to the input", {"--screen", "f.seq", "-"}, false, true, "standard output"},
      {"both streams one file", {"-", "-"}, true, true, "standard output"},
      {"input replaced by -f", {"-f", "-", "f.seq"}, true, false, "f.seq"},
      {"screen replacing the input", {"--screen", "-f", "-", "f.seq"}, true, false, "f.seq"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string input = bytes({'H', 'E', 'L', 'L', 'O', 13}) + std::string(100000, 'x');
    dir.write("f.seq", input);
    const int out = c.stdout_is_file ? ::open((dir / "f.seq").c_str(), O_WRONLY | O_APPEND) : -1;
    const CliResult r =
        run_cli({.program = kKelvaro,
                 .args = c.args,
                 .cwd = dir.path(),
                 .stdin_file = c.stdin_is_file ? std::optional(dir / "f.seq") : std::nullopt,
                 .stdout_fd = out},
                Millis{5000});
    if (out >= 0) ::close(out);
    EXPECT_EQ(r.status, ExitStatus::code(1));
    EXPECT_EQ(r.err, "kelvaro: " + c.err + ": is the input file itself; " +
                         (c.stdout_is_file ? "nothing was written"
                                           : "choose another name for the output") +
                         "\n");
    EXPECT_EQ(tree(dir.path()), (Tree{{"f.seq", input}}));
  }
}

// ---------------------------------------------------------------------------
// Usage errors: status 2, a message that says what is wrong and points to
// --help, nothing on standard output and nothing created.

struct UsageCase {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  std::string what;  // a piece of the message
};

void PrintTo(const UsageCase& c, std::ostream* os) {
  *os << c.name;
}

class CliUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(CliUsage, Status2AndNothingCreated) {
  const UsageCase& c = GetParam();
  TempDir dir;
  dir.write("in.seq", kCbm);
  dir.write("in.txt", kIbm);
  const Tree before = tree(dir.path());
  const CliResult r = run_cli({.program = c.program, .args = c.args, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(2));
  EXPECT_EQ(r.out, "");
  const std::string name = name_of(c.program);
  EXPECT_TRUE(std::regex_match(
      r.err, std::regex(lit(name) + ": [^\n]*" + lit(c.what) + "[^\n]*\n" + lit(try_help(name)))))
      << escaped(r.err);
  EXPECT_EQ(tree(dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    , CliUsage,
    ::testing::Values(
        UsageCase{"UnknownShort", kKelvaro, {"-q", "in.seq", "out.txt"}, "'q'"},
        UsageCase{"UnknownLong", kKelvaro, {"in.seq", "out.txt", "--bogus"}, "--bogus"},
        UsageCase{"KelvaroOptionForDusmeri", kDusmeri, {"-m", "in.txt", "out.seq"}, "'m'"},
        UsageCase{"AmbiguousLong", kKelvaro, {"--ver", "in.seq", "out.txt"}, "--ver"},
        UsageCase{"FlagWithValue", kKelvaro, {"--force=yes", "in.seq", "out.txt"}, "--force"},
        UsageCase{"OptionsButNoNames", kKelvaro, {"-f"}, "INPUT"},
        UsageCase{"OnlyInput", kDusmeri, {"in.txt"}, "OUTPUT"},
        UsageCase{"ThreeNames", kKelvaro, {"in.seq", "out.txt", "more.txt"}, "too many"},
        UsageCase{"DirectoryWithoutValue", kKelvaro, {"in.seq", "-d"}, "'d'"},
        UsageCase{"DirectoryWithoutInputs", kKelvaro, {"-d", "newdir"}, "INPUT"},
        UsageCase{"DirectoryEmpty", kDusmeri, {"--directory=", "in.txt"}, "directory"},
        UsageCase{
            "StdinIntoDirectory", kKelvaro, {"-d", "newdir", "in.seq", "-"}, "standard input"},
        // An option that would do nothing: the text's options with a screen,
        // the screen's without one, the picture's with the text screen.
        UsageCase{"ClassicWithScreen",
                  kKelvaro,
                  {"--screen", "--classic", "in.seq", "out.txt"},
                  "--classic does not go with --screen"},
        UsageCase{"ExactWithPng", kKelvaro, {"-x", "--png", "in.seq", "o.png"}, "-x (--exact)"},
        UsageCase{"MissOutWithScreen", kKelvaro, {"--screen", "-m", "in.seq", "o"}, "-m"},
        UsageCase{"NamesWithPng", kKelvaro, {"--png", "-c", "in.seq", "o.png"}, "-c (--names)"},
        UsageCase{"Utf8WithPng", kKelvaro, {"--png", "-u", "in.seq", "o.png"}, "-u (--utf8)"},
        UsageCase{"WidthWithoutScreen",
                  kKelvaro,
                  {"--width=80", "in.seq", "out.txt"},
                  "--width goes only with --screen, --png or --ansi"},
        UsageCase{"NoQuoteModeWithoutScreen",
                  kKelvaro,
                  {"--no-quote-mode", "in.seq", "o"},
                  "--no-quote-mode"},
        UsageCase{"BorderWithoutScreen", kKelvaro, {"--border=blk", "in.seq", "o"}, "--border"},
        UsageCase{"FontWithScreen",
                  kKelvaro,
                  {"--screen", "--font=f.ttf", "in.seq", "out.txt"},
                  "--font goes only with --png"},
        UsageCase{"ScaleWithoutPng",
                  kKelvaro,
                  {"--scale=2", "in.seq", "o"},
                  "--scale goes only with --png"},
        UsageCase{"ColorWithPng",
                  kKelvaro,
                  {"--png", "--color=never", "in.seq", "o.png"},
                  "--color goes only with --screen"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// --help and --version: on standard output, status 0, nothing converted, and
// nothing of the dialogue.

struct InfoCase {
  const char* name;
  std::string program;
  std::vector<std::string> args;
  std::vector<std::string> shown;  // pieces of standard output
};

void PrintTo(const InfoCase& c, std::ostream* os) {
  *os << c.name;
}

class CliInfo : public ::testing::TestWithParam<InfoCase> {};

TEST_P(CliInfo, OnStandardOutput) {
  const InfoCase& c = GetParam();
  TempDir dir;
  dir.write("in.seq", kCbm);
  const Tree before = tree(dir.path());
  const CliResult r = run_cli({.program = c.program, .args = c.args, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0));
  EXPECT_EQ(r.err, "");
  for (const std::string& piece : c.shown) {
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << " in:\n" << r.out;
  }
  ASSERT_FALSE(r.out.empty());
  EXPECT_EQ(r.out.back(), '\n');
  for (const std::string& dialogue : {banner_of(c.program), kInPrompt, std::string("WORKING")}) {
    EXPECT_EQ(r.out.find(dialogue), std::string::npos) << dialogue;
  }
  EXPECT_EQ(tree(dir.path()), before);
}

const std::vector<std::string> kKelvaroHelp = {
    "Usage: kelvaro", "INPUT OUTPUT", "-d DIR INPUT...", "-c, --names",
    "-m, --miss-out", "-x, --exact",  "-u, --utf8",      "--charset=SET",
    "NAME.txt",       "-f, --force",  "-v, --verbose",   "-h, --help",
    "--version",      "round trip",   "Exit status",     "--classic"};
const std::vector<std::string> kDusmeriHelp = {
    "Usage: dusmeri", "INPUT OUTPUT",     "-d DIR INPUT...",
    "-c, --names",    "-u, --utf8",       "--charset=SET",
    "--lead",         "NAME.seq",         "-f, --force",
    "-v, --verbose",  "-h, --help",       "--version",
    "Exit status",    "--names[=STYLE]",  "--classic",
    "petcat",         "Escape sequences", "TAB"};

INSTANTIATE_TEST_SUITE_P(
    , CliInfo,
    ::testing::Values(
        InfoCase{"KelvaroLongHelp", kKelvaro, {"--help"}, kKelvaroHelp},
        InfoCase{"KelvaroShortHelp", kKelvaro, {"-h"}, kKelvaroHelp},
        InfoCase{"HelpAmongNames", kKelvaro, {"in.seq", "out.txt", "-h"}, kKelvaroHelp},
        InfoCase{"DusmeriHelpByPrefix", kDusmeri, {"--he"}, kDusmeriHelp},
        InfoCase{"KelvaroVersion", kKelvaro, {"--version"}, {"kelvaro", "1."}},
        InfoCase{"DusmeriVersion", kDusmeri, {"--version", "in.seq", "x"}, {"dusmeri", "1."}}),
    [](const auto& info) { return std::string(info.param.name); });

// Help and version that cannot be written (a full device) fail with status 1
// and say so, as cat does, instead of a silent success.
TEST(CliInfoFullDevice, FailsWithAMessage) {
  for (const auto& [program, option] : {std::pair{kKelvaro, "--help"},
                                        {kKelvaro, "--version"},
                                        {kDusmeri, "--help"},
                                        {kDusmeri, "--version"}}) {
    SCOPED_TRACE(program + " " + option);
    TempDir dir;
    const CliResult r = run_cli(
        {.program = program, .args = {option}, .cwd = dir.path(), .stdout_file = "/dev/full"});
    EXPECT_EQ(r.status, ExitStatus::code(1));
    EXPECT_TRUE(std::regex_match(r.err, std::regex("[a-z]+: standard output: write error: "
                                                   "No space left on device\n")))
        << escaped(r.err);
  }
}

// ---------------------------------------------------------------------------
// A full disk, as a file-size limit: status 1, a message about the output, no
// output and no temporary file, an old file intact, the rest of a batch done.

struct FullCase {
  const char* name;
  std::vector<std::string> args;
  Tree before;
  std::string err;  // regular expression
  Tree changed = {};
  bool stdout_full = false;  // standard output is /dev/full instead
};

void PrintTo(const FullCase& c, std::ostream* os) {
  *os << c.name;
}

class CliFullDisk : public ::testing::TestWithParam<FullCase> {};

// 220 KB in, more out: far beyond the limit.
const std::string kBig = digit_lines(3000, 72, "\r");
constexpr rlim_t kFileLimit = 64 * 1024;

TEST_P(CliFullDisk, FailsWholeAndLeavesNothingBehind) {
  const FullCase& c = GetParam();
  TempDir dir;
  make(dir, c.before);
  Tree expected = tree(dir.path());
  for (const auto& [name, bytes] : c.changed) expected[name] = bytes;
  CliOptions o{.program = kKelvaro, .args = c.args, .cwd = dir.path()};
  o.rlimits = {{RLIMIT_FSIZE, kFileLimit, kFileLimit}};
  if (c.stdout_full) o.stdout_file = "/dev/full";
  const CliResult r = run_cli(o);
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::regex_match(r.err, std::regex(c.err))) << escaped(r.err);
  EXPECT_EQ(tree(dir.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    , CliFullDisk,
    ::testing::Values(FullCase{"NewOutput",
                               {"big.seq", "out.txt"},
                               {{"big.seq", kBig}},
                               "kelvaro: out\\.txt: [^\n]+\n"},
                      FullCase{"OldOutputIntact",
                               {"-f", "big.seq", "out.txt"},
                               {{"big.seq", kBig}, {"out.txt", "old\r\n"}},
                               "kelvaro: out\\.txt: [^\n]+\n"},
                      FullCase{"BatchGoesOn",
                               {"-d", "out", "a.seq", "big.seq", "c.seq"},
                               {{"a.seq", kCbm}, {"big.seq", kBig}, {"c.seq", kCbm2}},
                               "kelvaro: out/big\\.txt: [^\n]+\n",
                               {{"out", "<dir>"}, {"out/a.txt", kIbmNames}, {"out/c.txt", kIbm2}}},
                      FullCase{"FullStandardOutput",
                               {"a.seq", "-"},
                               {{"a.seq", kCbm}},
                               "kelvaro: standard output: [^\n]+\n",
                               {},
                               true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every file of a batch that fails gives back its descriptors: with room for
// only a few open at once, the good files after many failed ones still convert.
// Two ways to fail with the input open: an output that exists, and a write
// that passes the file size limit with both files open.
TEST(CliFailingFiles, LeaveNoDescriptorOpen) {
  TempDir dir;
  Tree before;
  std::vector<std::string> args = {"-d", "out"};
  Tree expected_out = {{"out", "<dir>"}};
  for (int i = 0; i < 24; ++i) {
    const std::string taken = "t" + std::to_string(i);
    before[taken + ".seq"] = kCbm;
    before["out/" + taken + ".txt"] = "old\r\n";
    args.push_back(taken + ".seq");
    const std::string big = "b" + std::to_string(i);
    before[big + ".seq"] = kBig;
    args.push_back(big + ".seq");
  }
  before["a.seq"] = kCbm;
  before["c.seq"] = kCbm2;
  args.insert(args.end(), {"a.seq", "c.seq"});
  make(dir, before);
  Tree expected = tree(dir.path());
  expected["out/a.txt"] = kIbmNames;
  expected["out/c.txt"] = kIbm2;
  CliOptions o{.program = kKelvaro, .args = args, .cwd = dir.path()};
  o.rlimits = {{RLIMIT_NOFILE, 20, 20}, {RLIMIT_FSIZE, kFileLimit, kFileLimit}};
  const CliResult r = run_cli(o);
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err.find("a.seq"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("c.seq"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("open files"), std::string::npos) << r.err;
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 48) << r.err;
  EXPECT_EQ(tree(dir.path()), expected);
}

// Lines of the lengths where limits once were (the dialogue's 32,759 and
// 65,520, the block of 64 KiB; 65,530 once overran a buffer) convert whole,
// over an old output with -f, leaving nothing else behind.
TEST(CliLongLines, AtTheOldLimits) {
  for (const std::size_t length : {32759, 32760, 65520, 65530, 65536, 65537}) {
    SCOPED_TRACE(length);
    TempDir dir;
    std::string line;
    for (std::size_t i = 0; i < length; ++i) line += static_cast<char>('0' + i % 10);
    dir.write("in.seq", line + "\r");
    dir.write("in.txt", line + "\r\n");
    dir.write("out.txt", "old\r\n");
    const CliResult k =
        run_cli({.program = kKelvaro, .args = {"-f", "in.seq", "out.txt"}, .cwd = dir.path()});
    EXPECT_EQ(k.status, ExitStatus::code(0)) << k.err;
    EXPECT_TRUE(dir.read("out.txt") == line + "\r\n") << "kelvaro's output differs";
    const CliResult d =
        run_cli({.program = kDusmeri, .args = {"in.txt", "out.seq"}, .cwd = dir.path()});
    EXPECT_EQ(d.status, ExitStatus::code(0)) << d.err;
    EXPECT_TRUE(dir.read("out.seq") == line + "\r") << "dusmeri's output differs";
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"in.seq", "in.txt", "out.seq", "out.txt"}));
  }
}

// A line of any length goes through in bounded pieces: a character of several
// bytes, a brace name and the set switches of kelvaro's auto set read the same
// wherever a piece ends. The long line is a short one repeated, of a length
// that no piece is a multiple of; its conversion is that of the short line
// repeated.
TEST(CliLongLines, ReadTheSameWhereverAPieceEnds) {
  const struct {
    const char* what;
    std::string program;
    std::vector<std::string> options;
    std::string unit;
  } cases[] = {
      {"UTF-8 and brace names", kDusmeri, {"-u", "-c"}, "\xC3\xA9{Clr}x\xE2\x94\x80{$41}ab"},
      {"code page 437 and brace names", kDusmeri, {"-c"}, "\x82{CTRL-A}yz{rvon}w"},
      {"the set switches",
       kKelvaro,
       {"--charset=auto"},
       "\x0e"
       "a\xc1"
       "\x8e"
       "a\xc1q"},
      {"UTF-8 out", kKelvaro, {"-u", "-x"}, "\xc1\x60\xdb\x93"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.write("one", c.unit + "\r");
    std::string line;
    std::size_t times = 0;
    while (line.size() < 200 * 1024) {
      line += c.unit;
      ++times;
    }
    dir.write("long", line + "\r" + c.unit + "\r");
    auto args = c.options;
    args.insert(args.end(), {"one", "one.out"});
    ASSERT_EQ(run_cli({.program = c.program, .args = args, .cwd = dir.path()}).status,
              ExitStatus::code(0));
    args = c.options;
    args.insert(args.end(), {"long", "long.out"});
    const CliResult r = run_cli({.program = c.program, .args = args, .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
    const auto one = dir.read("one.out");
    const auto got = dir.read("long.out");
    ASSERT_TRUE(one.has_value() && got.has_value());
    // The output of the short line and its line end.
    const std::string end =
        c.program == kDusmeri                                                         ? "\r"
        : (one->back() == '\n' && one->size() > 1 && (*one)[one->size() - 2] == '\r') ? "\r\n"
                                                                                      : "\n";
    ASSERT_TRUE(one->ends_with(end));
    const std::string unit_out = one->substr(0, one->size() - end.size());
    std::string want;
    for (std::size_t i = 0; i < times; ++i) want += unit_out;
    want += end + *one;
    EXPECT_TRUE(*got == want) << "the long line's conversion differs";
  }
}

// ---------------------------------------------------------------------------
// A signal in the middle of a batch: the run is mid-file on a FIFO input that
// the test holds open. It ends with 128 plus the signal; the files before are
// complete, the temporary file is gone, the old output is intact, the files
// after are never made.

class CliSignal : public ::testing::TestWithParam<int> {};

TEST_P(CliSignal, MidBatchLeavesOnlyWholeFiles) {
  const int sig = GetParam();
  TempDir dir;
  make(dir, {{"a.seq", kCbm}, {"b.seq", kCbm2}, {"d.seq", kCbm}, {"out/fifo.txt", "old\r\n"}});
  Fifo fifo(dir / "fifo.seq");
  CliProcess run({.program = kKelvaro,
                  .args = {"-f", "-d", "out", "a.seq", "b.seq", "fifo.seq", "d.seq"},
                  .cwd = dir.path()});
  fifo.write("12345\r678");  // a whole line and the start of the next

  auto temps = [&] {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(dir / "out")) {
      const std::string name = e.path().filename().string();
      if (name.starts_with(".")) found.push_back(name);
    }
    return found;
  };
  ASSERT_TRUE(eventually([&] { return fifo.unread() == 0 && process_state(run.pid()) == 'S'; }))
      << "the run did not reach the FIFO";
  // The output being written has no name until it is whole.
  EXPECT_EQ(temps(), std::vector<std::string>{});
  EXPECT_EQ(dir.read("out/fifo.txt"), "old\r\n");
  EXPECT_EQ(dir.read("out/a.txt"), kIbmNames);
  EXPECT_EQ(dir.read("out/b.txt"), kIbm2);

  ASSERT_TRUE(run.send_signal(sig));
  const CliResult r = run.finish();
  EXPECT_EQ(r.status, ExitStatus::code(128 + sig));
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(tree(dir / "out"),
            (Tree{{"a.txt", kIbmNames}, {"b.txt", kIbm2}, {"fifo.txt", "old\r\n"}}));
}

INSTANTIATE_TEST_SUITE_P(, CliSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

// A signal while the output waits for a reader: the run is blocked writing to
// a full pipe that nobody reads; it still ends at once with 128 plus the signal.
TEST(CliSignalWhileWriting, FullPipeOnStandardOutput) {
  TempDir dir;
  dir.write("big.seq", kBig);
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  CliProcess run(
      {.program = kKelvaro, .args = {"big.seq", "-"}, .cwd = dir.path(), .stdout_fd = pipe_fds[1]});
  ::close(pipe_fds[1]);
  // The pipe is full (its first block, whole lines, leaves less than a line
  // of room) and the run waits in its write.
  ASSERT_TRUE(eventually([&] {
    int unread = 0;
    return ::ioctl(pipe_fds[0], FIONREAD, &unread) == 0 && unread >= 60000 &&
           process_state(run.pid()) == 'S';
  }));
  ASSERT_TRUE(run.send_signal(SIGTERM));
  const CliResult r = run.finish();
  ::close(pipe_fds[0]);
  EXPECT_EQ(r.status, ExitStatus::code(128 + SIGTERM));
  EXPECT_EQ(tree(dir.path()), (Tree{{"big.seq", kBig}}));
}

// An output that another program creates while the conversion runs is left as
// it is, without -f: the whole conversion is refused, and nothing is left.
TEST(CliOutputAppears, MeanwhileIsNeverReplaced) {
  TempDir dir;
  std::optional<Fifo> fifo(std::in_place, dir / "in.seq");
  CliProcess run({.program = kKelvaro, .args = {"in.seq", "out.txt"}, .cwd = dir.path()});
  fifo->write("12\r");
  ASSERT_TRUE(eventually([&] { return fifo->unread() == 0 && process_state(run.pid()) == 'S'; }))
      << "the run did not reach the FIFO";
  dir.write("out.txt", "theirs");
  fifo.reset();  // the end of the input: the run goes on to put its output in place
  const CliResult r = run.finish();
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err, "kelvaro: out.txt: appeared during the conversion; it was left as it is\n");
  EXPECT_EQ(tree(dir.path()), (Tree{{"in.seq", "<other>"}, {"out.txt", "theirs"}}));
}

// A reader of standard output that goes away: the write is refused, and the
// message says so in plain words.
TEST(CliBrokenPipe, NamedAsSuch) {
  TempDir dir;
  dir.write("big.seq", kBig);
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  ::close(pipe_fds[0]);
  const CliResult r = run_cli(
      {.program = kKelvaro, .args = {"big.seq", "-"}, .cwd = dir.path(), .stdout_fd = pipe_fds[1]});
  ::close(pipe_fds[1]);
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err, "kelvaro: standard output: write error: Broken pipe\n");
}

// ---------------------------------------------------------------------------
// An existing FIFO as OUTPUT is written as it is: no -f, no temporary file.

TEST(CliStreamOutput, FifoWrittenAsItIs) {
  TempDir dir;
  dir.write("in.seq", kCbm);
  ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0644), 0) << std::strerror(errno);
  const int reader = ::open((dir / "pipe.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0) << std::strerror(errno);
  const CliResult r =
      run_cli({.program = kKelvaro, .args = {"in.seq", "pipe.txt"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0));
  EXPECT_EQ(r.err, "");
  std::string got(4096, '\0');
  const ssize_t n = ::read(reader, got.data(), got.size());
  ::close(reader);
  got.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  EXPECT_EQ(got, kIbmNames);
  EXPECT_EQ(tree(dir.path()), (Tree{{"in.seq", kCbm}, {"pipe.txt", "<other>"}}));
}

// ---------------------------------------------------------------------------
// Filters through pipes: the real BBS screens, many times over so that both pipes
// fill. The UTF-8 output is the code page 437 output read as code page 437
// (by the C library's converter) with LF for CR LF.

std::string cp437_to_utf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "IBM437");
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv_open: " << std::strerror(errno);
    return {};
  }
  std::string out(text.size() * 3 + 16, '\0');
  char* in_ptr = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char* out_ptr = out.data();
  std::size_t out_left = out.size();
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    ADD_FAILURE() << "iconv: " << std::strerror(errno);
  }
  iconv_close(cd);
  out.resize(out.size() - out_left);
  return out;
}

TEST(CliFilter, CorpusThroughPipesInUtf8) {
  std::string screens;
  for (const auto& e : fs::directory_iterator(kCorpus + "/cbm")) {
    const auto bytes = read_file(e.path());
    ASSERT_TRUE(bytes.has_value());
    screens += *bytes;
  }
  ASSERT_EQ(screens.find('\x1a'), std::string::npos);  // no end of data inside
  std::string input;
  while (input.size() < 300 * 1024) input += screens;
  TempDir dir;
  dir.write("all.seq", input);

  const CliResult file =
      run_cli({.program = kKelvaro, .args = {"-c", "all.seq", "all.txt"}, .cwd = dir.path()});
  ASSERT_EQ(file.status, ExitStatus::code(0)) << file.err;
  const auto ibm = dir.read("all.txt");
  ASSERT_TRUE(ibm.has_value());
  // Every CR and LF of the code page 437 output belongs to a CR LF line end.
  std::string lf_ends;
  for (std::size_t i = 0; i < ibm->size(); ++i) {
    const char ch = (*ibm)[i];
    if (ch == '\r') {
      ASSERT_TRUE(i + 1 < ibm->size() && (*ibm)[i + 1] == '\n') << "lone CR at " << i;
      continue;
    }
    if (ch == '\n') {
      ASSERT_TRUE(i > 0 && (*ibm)[i - 1] == '\r') << "lone LF at " << i;
    }
    lf_ends += ch;
  }

  // The dialogue's table in UTF-8: the shapes of the code page 437 output.
  const CliResult filter = run_cli({.program = kKelvaro,
                                    .args = {"-u", "--classic", "-", "-"},
                                    .cwd = dir.path(),
                                    .stdin_bytes = input},
                                   Millis{20000});
  EXPECT_EQ(filter.status, ExitStatus::code(0));
  EXPECT_EQ(filter.err, "");
  EXPECT_TRUE(filter.out == cp437_to_utf8(lf_ends))
      << "the UTF-8 output differs (" << filter.out.size() << " bytes)";
  EXPECT_EQ(tree(dir.path()), (Tree{{"all.seq", input}, {"all.txt", *ibm}}));
}

// ---------------------------------------------------------------------------
// The same conversion: for random files, the command line gives byte for byte
// what the dialogue gives for the same file and answer.

std::string random_file(std::mt19937& rng, bool lf_only_after_cr) {
  std::uniform_int_distribution<int> length(1, 3000);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> pick(0, 99);
  const int n = length(rng);
  std::string out;
  while (static_cast<int>(out.size()) < n) {
    const int p = pick(rng);
    char c = p < 12 ? '\r' : p < 17 ? '\n' : p < 20 ? '\0' : p < 21 ? '\x1a' : char(byte(rng));
    if (out.empty() && c == '\x1a') continue;  // the dialogue refuses a file with no data
    if (lf_only_after_cr && c == '\n' && (out.empty() || out.back() != '\r')) continue;
    out += c;
  }
  return out;
}

struct SameCase {
  const char* name;
  std::string program;
  std::string cli_option;  // "" for none
  std::string answer;      // to the control-code question; "" when none is asked
  bool lf_only_after_cr;
  std::string in_ext;   // of the inputs
  std::string out_ext;  // of the dialogue's outputs
  std::string cli_ext;  // of the outputs of -d
};

void PrintTo(const SameCase& c, std::ostream* os) {
  *os << c.name;
}

class CliSameAsDialogue : public ::testing::TestWithParam<SameCase> {};

TEST_P(CliSameAsDialogue, ForRandomFiles) {
  const SameCase& c = GetParam();
  constexpr unsigned kSeed = 20240611;
  constexpr int kFiles = 24;
  std::mt19937 rng(kSeed + static_cast<unsigned>(std::strlen(c.name)));
  TempDir dir;
  TempDir answers;
  std::vector<std::string> args;
  if (!c.cli_option.empty()) args.push_back(c.cli_option);
  args.insert(args.end(), {"-d", "cli"});
  std::vector<std::string> files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string stem = "F" + std::to_string(10 + i);
    files.push_back(random_file(rng, c.lf_only_after_cr));
    dir.write(stem + c.in_ext, files.back());
    args.push_back(stem + c.in_ext);
  }

  const CliResult cli = run_cli({.program = c.program, .args = args, .cwd = dir.path()});
  ASSERT_EQ(cli.status, ExitStatus::code(0)) << cli.err;
  EXPECT_EQ(cli.out, "");
  EXPECT_EQ(cli.err, "");

  for (int i = 0; i < kFiles; ++i) {
    const std::string stem = "F" + std::to_string(10 + i);
    const std::string out_name = "G" + std::to_string(10 + i) + c.out_ext;
    answers.write("keys", stem + c.in_ext + "\n" + out_name + "\n" + c.answer);
    Options o = Options::for_program(c.program, dir.path());
    o.terminal = Terminal::none;
    o.stdin_file = answers / "keys";
    PtySession dialogue = PtySession::start(o);
    ASSERT_EQ(dialogue.wait_exit(), ExitStatus::code(0))
        << "file " << i << " (seed " << kSeed << "): " << escaped(dialogue.screen());
    const auto expected = dir.read(out_name);
    const auto got = dir.read("cli/" + stem + c.cli_ext);
    ASSERT_TRUE(expected.has_value() && got.has_value()) << "file " << i;
    EXPECT_TRUE(*got == *expected) << "file " << i << " (seed " << kSeed << ", " << files[i].size()
                                   << " bytes): command line\n"
                                   << escaped(*got) << "\ndialogue\n"
                                   << escaped(*expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , CliSameAsDialogue,
    ::testing::Values(SameCase{"KelvaroNames", kKelvaro, "-c", "c", false, ".SEQ", ".TXT", ".txt"},
                      SameCase{"KelvaroMissOut", kKelvaro, "-m", "m", false, ".SEQ", ".TXT",
                               ".txt"},
                      SameCase{"Dusmeri", kDusmeri, "--classic", "", true, ".TXT", ".SEQ", ".seq"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e

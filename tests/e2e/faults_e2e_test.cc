// Real failures of the system around the programs, each ending the run with its
// run-time error: the report on standard output, the error number as the exit
// status, and a disk that holds exactly what the failure left (the lines completed
// before it, what a full disk took, no output file when the failure came first,
// the input untouched).

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fault_helpers.h"
#include "tests/e2e/pty_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------
// A full disk, made by a file size limit: the output keeps exactly the bytes the
// disk took, whether the block that does not fit is written in the middle of the
// run or at the close.

struct DiskFullCase {
  const char* name;
  const char* program;
  const char* caps;
  std::string input;
  std::string full_output;  // what the run writes when the disk has room
  rlim_t limit;             // bytes the disk takes
};

void PrintTo(const DiskFullCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultsDiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(FaultsDiskFull, OutputKeepsWhatTheDiskTookAndTheRunEndsWith61) {
  const DiskFullCase& c = GetParam();
  ASSERT_LT(c.limit, c.full_output.size());
  TempDir dir;
  dir.write("in.dat", c.input);

  Options o = Options::for_program(c.program, dir.path());
  o.rlimits.push_back({RLIMIT_FSIZE, c.limit, c.limit});
  o.ignored_signals.push_back(SIGXFSZ);
  PtySession s = PtySession::start(o);
  ASSERT_TRUE(answer_dialogue(s, "in.dat", "out.txt", c.caps == std::string("KELVARO") ? "m" : ""));
  EXPECT_EQ(press_key_to_end(s), ExitStatus::code(61));
  EXPECT_NE(s.screen().find("WORKING."), std::string::npos);
  EXPECT_TRUE(shows_report(s.screen(), c.caps, {61}));

  EXPECT_EQ(dir.read("OUT.TXT"), c.full_output.substr(0, c.limit));
  EXPECT_EQ(dir.read("in.dat"), c.input);
  EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes()));
}

// 300 lines of 9 digits: 3000 bytes in, 3300 out of kelvaro (CR LF), 3000 out of
// dusmeri (CR). Ten such lines are 110 bytes, all in the last block.
INSTANTIATE_TEST_SUITE_P(
    , FaultsDiskFull,
    ::testing::Values(DiskFullCase{"MidFileBlockHalfTaken", KELVARO_BIN, "KELVARO",
                                   digit_lines(300, 9, "\r"), digit_lines(300, 9, "\r\n"), 1000},
                      DiskFullCase{"MidFileBlockRefusedWhole", KELVARO_BIN, "KELVARO",
                                   digit_lines(300, 9, "\r"), digit_lines(300, 9, "\r\n"), 1024},
                      DiskFullCase{"LastBlockAtTheClose", KELVARO_BIN, "KELVARO",
                                   digit_lines(10, 9, "\r"), digit_lines(10, 9, "\r\n"), 50},
                      DiskFullCase{"DusmeriMidFile", DUSMERI_BIN, "DUSMERI",
                                   digit_lines(300, 9, "\r\n"), digit_lines(300, 9, "\r"), 700}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// Failures at the opening of a file or in the reading of it, with the dialogue
// answered from a file and no terminal.

struct OpenCase {
  const char* name;
  const char* program;
  const char* caps;
  void (*setup)(const TempDir&);
  std::string answers;
  std::vector<int> errors;   // the report may give any one of them
  DirectoryPicture created;  // entries the run leaves besides those of setup
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultsOpening : public ::testing::TestWithParam<OpenCase> {};

TEST_P(FaultsOpening, ReportsTheErrorAndLeavesOnlyWhatCameBeforeIt) {
  const OpenCase& c = GetParam();
  TempDir dir;
  TempDir answers;
  c.setup(dir);
  answers.write("keys", c.answers);
  const DirectoryPicture before = picture(dir.path());

  Options o = Options::for_program(c.program, dir.path());
  o.terminal = Terminal::none;
  o.stdin_file = answers / "keys";
  PtySession s = PtySession::start(o);
  const ExitStatus status = s.wait_exit();

  EXPECT_TRUE(shows_report(s.screen(), c.caps, c.errors));
  ASSERT_EQ(status.kind, ExitStatus::Kind::exited) << status.describe();
  EXPECT_TRUE(std::find(c.errors.begin(), c.errors.end(), status.value) != c.errors.end())
      << status.describe();
  EXPECT_EQ(s.screen().find("Hit any key"), std::string::npos);

  DirectoryPicture expected = before;
  expected.insert(c.created.begin(), c.created.end());
  EXPECT_EQ(picture(dir.path()), expected);
}

void make_input_directory(const TempDir& d) {
  fs::create_directory(d / "DATA");
}
void make_empty_input(const TempDir& d) {
  d.write("in.seq", "");
}
void make_ctrl_z_input(const TempDir& d) {
  d.write("in.seq",
          "\x1a"
          "0123\r4567\r");
}
void make_overlong_line(const TempDir& d) {
  d.write("in.seq", "0123\r4567\r" + std::string(70'000, '1') + "\r89\r");
}
void make_plain_input(const TempDir& d) {
  d.write("in.seq", "0123\r");
}
void make_two_dot_input(const TempDir& d) {
  d.write("a.b.c", "0123\r");
}
void make_ibm_input(const TempDir& d) {
  d.write("in.txt", "");
}

INSTANTIATE_TEST_SUITE_P(, FaultsOpening,
                         ::testing::Values(OpenCase{"InputIsADirectory",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_input_directory,
                                                    "data\nout.txt\nm",
                                                    {75},
                                                    {}},
                                           OpenCase{"EmptyInput",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_empty_input,
                                                    "in.seq\nout.txt\nc",
                                                    {62},
                                                    {{"OUT.TXT", ""}}},
                                           OpenCase{"InputStartsWithCtrlZ",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_ctrl_z_input,
                                                    "in.seq\nout.txt\nc",
                                                    {62},
                                                    {{"OUT.TXT", ""}}},
                                           OpenCase{"DusmeriEmptyInput",
                                                    DUSMERI_BIN,
                                                    "DUSMERI",
                                                    make_ibm_input,
                                                    "in.txt\nout.seq\n",
                                                    {62},
                                                    {{"OUT.SEQ", ""}}},
                                           // The string memory (14) or the line limit (5) stops it;
                                           // the lines before it are in the file either way.
                                           OpenCase{"OverlongLine",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_overlong_line,
                                                    "in.seq\nout.txt\nm",
                                                    {14, 5},
                                                    {{"OUT.TXT", "0123\r\n4567\r\n"}}},
                                           OpenCase{"OutputNameWithPlus",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_plain_input,
                                                    "in.seq\na+b.txt\nm",
                                                    {64},
                                                    {}},
                                           OpenCase{"OutputNameNineBeforeTheDot",
                                                    DUSMERI_BIN,
                                                    "DUSMERI",
                                                    make_plain_input,
                                                    "in.seq\nabcdefghi.tx\n",
                                                    {64},
                                                    {}},
                                           OpenCase{"InputNameWithTwoDots",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_two_dot_input,
                                                    "a.b.c\nout.txt\nm",
                                                    {64},
                                                    {}},
                                           OpenCase{"OutputIsTheConsole",
                                                    KELVARO_BIN,
                                                    "KELVARO",
                                                    make_plain_input,
                                                    "in.seq\ncon\nm",
                                                    {55},
                                                    {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// A directory the user may read but not write: the creation of the output file is
// refused (75) and nothing is left behind. As root the program runs as nobody.

TEST(FaultsUnwritableDirectory, CreationRefusedWith75) {
  TempDir base;
  const fs::path work = base / "work";
  fs::create_directory(work);
  { std::ofstream(work / "in.seq", std::ios::binary) << "0123\r"; }
  TempDir answers;
  answers.write("keys", "in.seq\nout.txt\nm");
  Options o = Options::for_program(KELVARO_BIN, work);
  o.stdin_file = answers / "keys";
  o.terminal = Terminal::none;

  // Read and search for everyone, write for nobody; the answers readable too.
  for (const fs::path& p : {base.path(), answers.path()}) {
    fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  }
  fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                            fs::perms::group_exec | fs::perms::others_read |
                            fs::perms::others_exec);
  fs::permissions(answers / "keys", fs::perms::owner_read | fs::perms::owner_write |
                                        fs::perms::group_read | fs::perms::others_read);
  const DirectoryPicture before = picture(work);
  struct Writable {  // so that the temporary directory can be removed afterwards
    fs::path dir;
    ~Writable() {
      std::error_code ignored;
      fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  } writable{work};

  ExitStatus status;
  std::string screen;
  if (::geteuid() == 0) {
    const uid_t nobody = 65534;
    const BatchResult r = run_as_user(o, nobody, nobody);
    if (r.exec_errno != 0) {
      GTEST_SKIP() << "the program cannot be started as user " << nobody << " ("
                   << std::strerror(r.exec_errno) << "): its path is out of that user's reach";
    }
    status = r.status;
    screen = r.output;
  } else {
    PtySession s = PtySession::start(o);
    status = s.wait_exit();
    screen = s.screen();
  }
  EXPECT_EQ(status, ExitStatus::code(75));
  EXPECT_TRUE(shows_report(screen, "KELVARO", {75}));
  EXPECT_EQ(picture(work), before);
}

// ---------------------------------------------------------------------------
// Failures that come while the program waits at its control code question, after
// both names have passed the dialogue's checks.

Options kelvaro_at(const fs::path& cwd) {
  return Options::for_program(KELVARO_BIN, cwd);
}

TEST(FaultsDirectoryRemoved, DuringTheDialogueGives76) {
  TempDir base;
  const fs::path work = base / "work";
  fs::create_directory(work);
  { std::ofstream(work / "in.seq", std::ios::binary) << "0123\r"; }
  PtySession s = PtySession::start(kelvaro_at(work));
  ASSERT_TRUE(answer_dialogue(s, "in.seq", "out.txt", ""));
  ASSERT_TRUE(s.wait_for("(C/M) : "));
  fs::remove_all(work);
  s.type("c");
  EXPECT_EQ(press_key_to_end(s), ExitStatus::code(76));
  EXPECT_TRUE(shows_report(s.screen(), "KELVARO", {76}));
  EXPECT_EQ(picture(base.path()), DirectoryPicture{});
  EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes()));
}

// Another program creates an entry of the output's name after the dialogue found
// none: the creation finds it, never opens, follows or replaces it, and ends with 58.
struct RaceCase {
  const char* name;
  void (*make)(const TempDir&);
  DirectoryPicture expected;  // the whole directory afterwards
};

void PrintTo(const RaceCase& c, std::ostream* os) {
  *os << c.name;
}

class FaultsOutputAppears : public ::testing::TestWithParam<RaceCase> {};

TEST_P(FaultsOutputAppears, AfterTheCheckGives58AndTheEntryIsUntouched) {
  const RaceCase& c = GetParam();
  TempDir dir;
  dir.write("in.seq", "0123\r");
  PtySession s = PtySession::start(kelvaro_at(dir.path()));
  ASSERT_TRUE(answer_dialogue(s, "in.seq", "out.txt", ""));
  ASSERT_TRUE(s.wait_for("(C/M) : "));
  c.make(dir);
  s.type("c");
  EXPECT_EQ(press_key_to_end(s), ExitStatus::code(58));
  EXPECT_TRUE(shows_report(s.screen(), "KELVARO", {58}));
  EXPECT_EQ(picture(dir.path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    , FaultsOutputAppears,
    ::testing::Values(RaceCase{"FileOfTheSameName",
                               [](const TempDir& d) { d.write("OUT.TXT", "precious\n"); },
                               {{"in.seq", "0123\r"}, {"OUT.TXT", "precious\n"}}},
                      RaceCase{"FileInOtherCase",
                               [](const TempDir& d) { d.write("out.txt", "precious\n"); },
                               {{"in.seq", "0123\r"}, {"out.txt", "precious\n"}}},
                      RaceCase{
                          "DanglingSymlink",
                          [](const TempDir& d) { fs::create_symlink("target", d / "OUT.TXT"); },
                          {{"in.seq", "0123\r"}, {"OUT.TXT", "-> target"}}},
                      RaceCase{"Directory",
                               [](const TempDir& d) { fs::create_directory(d / "OUT.TXT"); },
                               {{"in.seq", "0123\r"}, {"OUT.TXT", "<dir>"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A dangling symbolic link named like the output exists: the dialogue refuses the
// name, and the link's target is never created.
TEST(FaultsDanglingSymlink, IsAnExistingOutputAndNeverFollowed) {
  TempDir dir;
  TempDir answers;
  dir.write("in.seq", "0123\r");
  fs::create_symlink("target.txt", dir / "out.txt");
  answers.write("keys", "in.seq\nout.txt\nm");
  Options o = kelvaro_at(dir.path());
  o.terminal = Terminal::none;
  o.stdin_file = answers / "keys";
  PtySession s = PtySession::start(o);
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(1));
  EXPECT_NE(s.screen().find("ERROR: File OUT.TXT already exists.\r\n"), std::string::npos)
      << escaped(s.screen());
  EXPECT_EQ(picture(dir.path()),
            (DirectoryPicture{{"in.seq", "0123\r"}, {"out.txt", "-> target.txt"}}));
}

// ---------------------------------------------------------------------------
// No terminal, and standard output (the console then) refuses every write: the
// run ends with 57 at once, without waiting for anything, and creates nothing.

TEST(FaultsConsoleRefusesWrites, FullDeviceGives57) {
  TempDir dir;
  TempDir answers;
  dir.write("in.seq", "0123\r");
  answers.write("keys", "in.seq\nout.txt\nm");
  Options o = kelvaro_at(dir.path());
  o.terminal = Terminal::none;
  o.stdin_file = answers / "keys";
  o.stdout_file = "/dev/full";
  PtySession s = PtySession::start(o);
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(57));
  EXPECT_EQ(picture(dir.path()), (DirectoryPicture{{"in.seq", "0123\r"}}));
}

TEST(FaultsConsoleRefusesWrites, ClosedPipeGives57) {
  TempDir dir;
  TempDir answers;
  dir.write("in.seq", "0123\r");
  answers.write("keys", "in.seq\nout.txt\nm");
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  ::close(pipe_fds[0]);  // nobody reads: every write is refused
  Options o = kelvaro_at(dir.path());
  o.terminal = Terminal::none;
  o.stdin_file = answers / "keys";
  o.stdout_fd = pipe_fds[1];
  PtySession s = PtySession::start(o);
  ::close(pipe_fds[1]);
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(57));
  EXPECT_EQ(picture(dir.path()), (DirectoryPicture{{"in.seq", "0123\r"}}));
}

// ---------------------------------------------------------------------------
// The command line words a refused write as the system does, the same way
// whichever output refused it: the help on standard output and a conversion
// into a file, each on a full device.

TEST(FaultsCommandLine, AFullDeviceReadsAlikeEverywhere) {
  TempDir dir;
  dir.write("in.seq", "0123\r");
  dir.write("in.txt", "0123\r\n");
  struct Case {
    std::string program;
    std::vector<std::string> args;
    bool to_full;  // standard output on the full device
    const char* expected;
  };
  const Case cases[] = {
      {kKelvaro, {"--help"}, true, "kelvaro: standard output: write error: "},
      {kDusmeri, {"--version"}, true, "dusmeri: standard output: write error: "},
      {kKelvaro, {"in.seq", "-"}, true, "kelvaro: standard output: write error: "},
      {kKelvaro, {"in.seq", "/dev/full"}, false, "kelvaro: /dev/full: write error: "},
      {kDusmeri, {"in.txt", "/dev/full"}, false, "dusmeri: /dev/full: write error: "},
      {kKelvaro, {"--screen", "in.seq", "/dev/full"}, false, "kelvaro: /dev/full: write error: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + " " + c.args.front());
    CliOptions o{.program = c.program, .args = c.args, .cwd = dir.path()};
    if (c.to_full) o.stdout_file = "/dev/full";
    const CliResult r = run_cli(o);
    EXPECT_EQ(r.status, ExitStatus::code(1));
    EXPECT_EQ(r.err, std::string(c.expected) + "No space left on device\n");
  }
}

// A warning or the report of -v that standard error refuses fails the run
// (status 1), as a refused --help does, though the output is made; a run
// that has nothing to say succeeds on the same full device.
TEST(FaultsCommandLine, AMessageStandardErrorRefusesFailsTheRun) {
  TempDir dir;
  dir.write("in.seq", "HELLO\r");
  dir.write("esc.txt", "a\x1b[1mb\r\n");
  struct Case {
    const char* name;
    std::string program;
    std::vector<std::string> args;
    int status;
    const char* output;  // what out.dat holds afterwards
  };
  const Case cases[] = {
      {"VerboseReport", kKelvaro, {"-v", "in.seq", "out.dat"}, 1, "hello\r\n"},
      {"Warning", kDusmeri, {"esc.txt", "out.dat"}, 1, "AB\r"},
      {"NothingToSay", kKelvaro, {"in.seq", "out.dat"}, 0, "hello\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir / "out.dat");
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" 2>/dev/full", c.program};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliResult r = run_cli({.program = "/bin/sh", .args = args, .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(c.status));
    EXPECT_EQ(dir.read("out.dat"), c.output);
  }
}

// -f replaces a file whose name is as long as a name can be: the moment's
// name of the replacement, which holds the output's, is cut to fit.
TEST(FaultsCommandLine, TheLongestNameIsReplaced) {
  TempDir dir;
  dir.write("in.seq", "HELLO\r");
  const std::string name(255, 'x');
  dir.write(name, "old\r\n");
  const CliResult r =
      run_cli({.program = kKelvaro, .args = {"-f", "in.seq", name}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(dir.read(name), "hello\r\n");
  EXPECT_EQ(picture(dir.path()).size(), 2u);
}

// A file that passes the file size limit is worded as the system words that
// refusal, not as a full disk: the message says which of the two it was, and
// no partial output is left.
TEST(FaultsCommandLine, TheFileSizeLimitIsNamedAsSuch) {
  TempDir dir;
  dir.write("in.seq", digit_lines(20'000, 40, "\r"));
  const CliResult r = run_cli({.program = kKelvaro,
                               .args = {"in.seq", "out.txt"},
                               .cwd = dir.path(),
                               .rlimits = {{RLIMIT_FSIZE, 100'000, 100'000}}});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err, "kelvaro: out.txt: write error: File too large\n");
  EXPECT_EQ(picture(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace e2e

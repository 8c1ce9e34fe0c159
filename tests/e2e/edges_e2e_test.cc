// Where the programs meet their surroundings: closed or odd standard streams,
// outputs that are symbolic links, streams that must keep up with the input,
// kills at any moment, a replaced file's owner, one terminal reached twice, keys
// typed before the terminal was raw, long and strange names.

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/cli_process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/e2e/fault_helpers.h"
#include "tests/e2e/pty_session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

const std::string kSeq = kCorpus + "/cbm/alienocampus.seq";

std::string corpus_bytes() {
  return read_file(kSeq).value_or("");
}

// What kelvaro makes of the input when nothing odd happens: the reference that
// every odd run is held against.
std::string plain_conversion(const std::vector<std::string>& options = {}) {
  TempDir dir;
  std::vector<std::string> args = options;
  args.insert(args.end(), {kSeq, "-"});
  const CliResult r = run_cli({.program = kKelvaro, .args = args, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  return r.out;
}

// A command through the shell, for the redirections a person types:
// `sh -c 'exec "$0" ARGS REDIRECTIONS' PROGRAM`.
CliOptions shell(const std::string& program, const std::string& line, const fs::path& cwd) {
  return {.program = "/bin/sh", .args = {"-c", "exec \"$0\" " + line, program}, .cwd = cwd};
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// ---------------------------------------------------------------------------
// Standard streams that are closed, or are not what they should be: a message
// that says so, and never a data file that takes their place.

struct StreamCase {
  const char* name;
  std::string line;  // arguments and redirections
  std::string err;   // the whole of standard error
};
void PrintTo(const StreamCase& c, std::ostream* os) {
  *os << c.name;
}

class StandardStreams : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StandardStreams, SayWhatIsWrongAndWriteNothing) {
  const StreamCase& c = GetParam();
  TempDir dir;
  dir.write("in.seq", corpus_bytes());
  const CliResult r = run_cli(shell(kKelvaro, c.line, dir.path()));
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err, c.err);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.seq"});
}

INSTANTIATE_TEST_SUITE_P(
    , StandardStreams,
    ::testing::Values(
        StreamCase{"InputClosed", "- out.txt <&-", "kelvaro: standard input: is closed\n"},
        StreamCase{"InputADirectory", "- out.txt < .", "kelvaro: standard input: is a directory\n"},
        StreamCase{"InputOpenForWritingOnly", "- out.txt 0>/dev/null",
                   "kelvaro: standard input: is not open for reading\n"},
        StreamCase{"OutputClosed", "in.seq - >&-", "kelvaro: standard output: is closed\n"},
        StreamCase{"OutputReadOnly", "in.seq - 1<in.seq",
                   "kelvaro: standard output: is not open for writing\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A closed standard error or input is opened on /dev/null at the start: the
// output file holds the conversion and nothing else, though the run warns. A
// warning that a closed standard error cannot take fails the run (status 1).
TEST(ClosedStandardStreams, NeverTakeTheDataFilesPlace) {
  TempDir dir;
  dir.write("w.txt", "plain {zz} text\r\n");
  const CliResult reference =
      run_cli({.program = kDusmeri, .args = {"-c", "w.txt", "ref.seq"}, .cwd = dir.path()});
  ASSERT_EQ(reference.status, ExitStatus::code(0));
  ASSERT_NE(reference.err, "") << "the input should draw a warning";
  struct Case {
    std::string line;
    std::string out;
    int status;
  };
  for (const Case& c : {Case{"-c - o1.seq < w.txt > so.txt 2>&-", "o1.seq", 1},
                        Case{"-c w.txt o2.seq <&- > so.txt 2>&-", "o2.seq", 1},
                        Case{"-c w.txt o3.seq <&- >&-", "o3.seq", 0}}) {
    const CliResult r = run_cli(shell(kDusmeri, c.line, dir.path()));
    EXPECT_EQ(r.status, ExitStatus::code(c.status)) << c.line;
    EXPECT_EQ(dir.read(c.out), dir.read("ref.seq")) << c.line;
  }
}

// ---------------------------------------------------------------------------
// An OUT that is a symbolic link: the file it names is written, the link stays.

TEST(OutputLink, IsFollowedToTheFileItNames) {
  TempDir dir;
  const std::string expected = plain_conversion();
  fs::create_directory(dir / "elsewhere");
  dir.write("elsewhere/target.txt", "old\r\n");
  fs::create_symlink("elsewhere/target.txt", dir / "link.txt");
  fs::create_symlink("link.txt", dir / "link2.txt");
  fs::create_symlink("elsewhere/new.txt", dir / "dangling.txt");

  // Without -f the file behind the link is not replaced.
  CliResult r = run_cli({.program = kKelvaro, .args = {kSeq, "link2.txt"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_EQ(r.err, "kelvaro: link2.txt: already exists (use -f to replace it)\n");
  EXPECT_EQ(dir.read("elsewhere/target.txt"), "old\r\n");

  r = run_cli({.program = kKelvaro, .args = {"-f", kSeq, "link2.txt"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  r = run_cli({.program = kKelvaro, .args = {kSeq, "dangling.txt"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(dir.read("elsewhere/target.txt"), expected);
  EXPECT_EQ(dir.read("elsewhere/new.txt"), expected);
  EXPECT_EQ(names_in(dir / "elsewhere"), (std::vector<std::string>{"new.txt", "target.txt"}));
  for (const auto& [link, target] :
       {std::pair{"link.txt", "elsewhere/target.txt"}, std::pair{"link2.txt", "link.txt"},
        std::pair{"dangling.txt", "elsewhere/new.txt"}}) {
    EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(fs::read_symlink(dir / link), target) << link;
  }

  fs::create_symlink("loop-b", dir / "loop-a");
  fs::create_symlink("loop-a", dir / "loop-b");
  r = run_cli({.program = kKelvaro, .args = {kSeq, "loop-a"}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(1));
  EXPECT_TRUE(std::regex_match(r.err, std::regex("kelvaro: loop-a: [^\n]+\n"))) << r.err;
}

// A batch whose outputs lead into other directories by links: each file lands
// where its own name leads, whichever directory the one before went to.
TEST(OutputLink, BatchWritesEachFileWhereItsNameLeads) {
  TempDir dir;
  const std::string expected = plain_conversion();
  for (const char* name : {"a.seq", "b.seq", "c.seq", "d.seq"}) dir.write(name, corpus_bytes());
  for (const char* sub : {"out", "elsewhere", "other"}) fs::create_directory(dir / sub);
  dir.write("elsewhere/b.txt", "old\r\n");
  fs::create_symlink("../elsewhere/b.txt", dir / "out/b.txt");
  fs::create_symlink("../other/c.txt", dir / "out/c.txt");

  const CliResult r = run_cli({.program = kKelvaro,
                               .args = {"-f", "-d", "out", "a.seq", "b.seq", "c.seq", "d.seq"},
                               .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
  EXPECT_EQ(names_in(dir / "elsewhere"), std::vector<std::string>{"b.txt"});
  EXPECT_EQ(names_in(dir / "other"), std::vector<std::string>{"c.txt"});
  for (const char* path : {"out/a.txt", "elsewhere/b.txt", "other/c.txt", "out/d.txt"}) {
    EXPECT_EQ(dir.read(path), expected) << path;
  }
  EXPECT_TRUE(fs::is_symlink(dir / "out/b.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "out/c.txt"));
}

// The links of /dev and /proc that stand for a descriptor write to what it
// holds: a file (replaced by -f, refused without), a pipe. (-f is tried only
// through links in /proc, which no fault could replace: /dev/stdout itself is
// a link of the whole system.)
TEST(OutputLink, DescriptorLinksWriteWhatTheyName) {
  TempDir dir;
  const std::string expected = plain_conversion();
  for (const std::string link : {"/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(link);
    const CliResult r =
        run_cli(shell(kKelvaro, "-f " + kSeq + " " + link + " > so.txt", dir.path()));
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
    EXPECT_EQ(dir.read("so.txt"), expected);
  }
  for (const std::string link : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    SCOPED_TRACE(link);
    CliResult r = run_cli(shell(kKelvaro, kSeq + " " + link + " > so.txt", dir.path()));
    EXPECT_EQ(r.status, ExitStatus::code(1));
    EXPECT_EQ(r.err, "kelvaro: " + link + ": already exists (use -f to replace it)\n");
    r = run_cli({.program = kKelvaro, .args = {kSeq, link}, .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"so.txt"});
  }
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/stdout", &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

// A socket cannot be opened again by name: /dev/stdout still writes to it.
TEST(OutputLink, StandardOutputASocket) {
  TempDir dir;
  const std::string expected = plain_conversion();
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  CliProcess run({.program = kKelvaro,
                  .args = {kSeq, "/dev/stdout"},
                  .cwd = dir.path(),
                  .stdout_fd = pair[1]});
  ::close(pair[1]);
  const CliResult r = run.finish();
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  std::string got;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pair[0], buffer, sizeof buffer)) > 0;) {
    got.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pair[0]);
  EXPECT_EQ(got, expected);
}

// ---------------------------------------------------------------------------
// A stream keeps up: each line reaches the pipe before the program waits for
// more input, so a signal during that wait loses none.

// A signal that comes while the program waits to write to a full pipe: what the
// pipe holds ends at the end of a line. Neither the lines (38 bytes of output)
// nor the rows of a screen (31) divide the block, so a block that went out as
// it was would end in the middle of one.
struct StoppedWriteCase {
  const char* name;
  std::vector<std::string> options;
  std::string input;
  char line_end;
};

void PrintTo(const StoppedWriteCase& c, std::ostream* os) {
  *os << c.name;
}

class StoppedWrite : public ::testing::TestWithParam<StoppedWriteCase> {};

TEST_P(StoppedWrite, LeavesThePipeAtALineEnd) {
  const StoppedWriteCase& c = GetParam();
  TempDir dir;
  dir.write("in", c.input);
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"in", "-"});
  const std::string program = c.line_end == '\r' ? kDusmeri : kKelvaro;
  const CliResult whole = run_cli({.program = program, .args = args, .cwd = dir.path()});
  ASSERT_EQ(whole.status, ExitStatus::code(0)) << whole.err;
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  CliProcess run({.program = program, .args = args, .cwd = dir.path(), .stdout_fd = pipe_fds[1]});
  ::close(pipe_fds[1]);
  // Nobody reads: the pipe fills and the run waits in its next write.
  ASSERT_TRUE(eventually([&] {
    int unread = 0;
    return ::ioctl(pipe_fds[0], FIONREAD, &unread) == 0 && unread >= 60000 &&
           process_state(run.pid()) == 'S';
  }));
  ASSERT_TRUE(run.send_signal(SIGTERM));
  EXPECT_EQ(run.finish().status, ExitStatus::code(128 + SIGTERM));
  const std::string got = read_for(pipe_fds[0], whole.out.size());
  ::close(pipe_fds[0]);
  ASSERT_FALSE(got.empty());
  EXPECT_LT(got.size(), whole.out.size());
  EXPECT_TRUE(whole.out.starts_with(got));
  EXPECT_EQ(got.back(), c.line_end) << got.size() << " bytes reached the pipe";
}

INSTANTIATE_TEST_SUITE_P(
    , StoppedWrite,
    ::testing::Values(StoppedWriteCase{"Lines", {}, digit_lines(40000, 37, "\r\n"), '\r'},
                      StoppedWriteCase{
                          "ScreenRows", {"--screen"}, digit_lines(40000, 30, "\r"), '\n'}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StreamOutput, ReachesThePipeBeforeTheInputWaits) {
  TempDir dir;
  const std::string input = corpus_bytes();
  const std::string expected = plain_conversion({"-u"});
  Fifo fifo(dir / "in.fifo");
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  CliProcess run({.program = kKelvaro,
                  .args = {"-u", "in.fifo", "-"},
                  .cwd = dir.path(),
                  .stdout_fd = out[1]});
  ::close(out[1]);
  fifo.write(input);
  const std::string seen = read_for(out[0], expected.size());
  EXPECT_EQ(seen, expected) << "while the input is still open";
  ASSERT_TRUE(run.send_signal(SIGTERM));
  EXPECT_EQ(run.finish().status, ExitStatus::code(128 + SIGTERM));
  ::close(out[0]);
}

// ---------------------------------------------------------------------------
// No temporary file outlives the process.

// Killed at any moment, the run leaves the input and, at most, the whole output.
TEST(NoTemporaryFile, SurvivesASigkillAtAnyMoment) {
  TempDir dir;
  std::string big;
  const std::string piece = corpus_bytes();
  while (big.size() < 4 * 1024 * 1024) big += piece;
  dir.write("big.seq", big);
  const auto started = std::chrono::steady_clock::now();
  const CliResult whole =
      run_cli({.program = kKelvaro, .args = {"big.seq", "whole.txt"}, .cwd = dir.path()});
  ASSERT_EQ(whole.status, ExitStatus::code(0)) << whole.err;
  const auto took = std::chrono::steady_clock::now() - started;
  const std::string expected = dir.read("whole.txt").value_or("");
  fs::remove(dir / "whole.txt");

  std::mt19937 random(std::random_device{}());
  const auto span = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  for (int run = 0; run < 20; ++run) {
    const auto at = std::chrono::microseconds(random() % static_cast<unsigned>(span + 1));
    CliProcess p({.program = kKelvaro, .args = {"big.seq", "out.txt"}, .cwd = dir.path()});
    std::this_thread::sleep_for(at);
    p.send_signal(SIGKILL);
    p.finish();
    const std::vector<std::string> left = names_in(dir.path());
    if (left.size() == 2) {
      EXPECT_EQ(left[1], "out.txt") << "killed after " << at.count() << " us";
      EXPECT_EQ(dir.read("out.txt"), expected) << "killed after " << at.count() << " us";
      fs::remove(dir / "out.txt");
    } else {
      EXPECT_EQ(left, std::vector<std::string>{"big.seq"})
          << "killed after " << at.count() << " us";
    }
  }
}

// Every terminating signal that can be caught ends the run by the rules: 128
// plus its number, no entry left, the old file intact.
class CaughtSignal : public ::testing::TestWithParam<int> {};

TEST_P(CaughtSignal, EndsTheRunWithNothingLeft) {
  const int sig = GetParam();
  TempDir dir;
  dir.write("old.txt", "old\r\n");
  Fifo fifo(dir / "in.fifo");
  CliProcess run({.program = kKelvaro, .args = {"-f", "in.fifo", "old.txt"}, .cwd = dir.path()});
  fifo.write("12345\r678");
  ASSERT_TRUE(eventually([&] { return fifo.unread() == 0 && process_state(run.pid()) == 'S'; }));
  ASSERT_TRUE(run.send_signal(sig));
  const CliResult r = run.finish();
  EXPECT_EQ(r.status, ExitStatus::code(128 + sig));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.fifo", "old.txt"}));
  EXPECT_EQ(dir.read("old.txt"), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(, CaughtSignal,
                         ::testing::Values(SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU, SIGVTALRM, SIGPROF,
                                           SIGRTMIN, SIGRTMAX),
                         [](const auto& info) { return std::to_string(info.param); });

// Where unnamed files cannot be linked into place (here: no /proc/self/fd, in a
// mount namespace of the run's own), the temporary file has a name, and every
// catchable signal, a fault's included, removes it.
CliOptions without_unnamed_files(const std::vector<std::string>& args, const fs::path& cwd) {
  std::string line = "mount -t tmpfs none /proc/$$/fd && exec \"$0\"";
  for (const std::string& a : args) line += " " + a;
  return {
      .program = "/usr/bin/unshare", .args = {"-m", "/bin/sh", "-c", line, kKelvaro}, .cwd = cwd};
}

class NamedTemporaryFile : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    TempDir probe;
    const CliResult r = run_cli({.program = "/usr/bin/unshare",
                                 .args = {"-m", "/bin/sh", "-c", "mount -t tmpfs none /proc/$$/fd"},
                                 .cwd = probe.path()});
    if (r.status != ExitStatus::code(0)) GTEST_SKIP() << "no mount namespace here: " << r.err;
  }
};

TEST_P(NamedTemporaryFile, IsRemovedBySignals) {
  const int sig = GetParam();
  TempDir dir;
  dir.write("old.txt", "old\r\n");
  Fifo fifo(dir / "in.fifo");
  CliProcess run(without_unnamed_files({"-f", "in.fifo", "old.txt"}, dir.path()));
  fifo.write("12345\r678");
  const std::regex temp_name(R"(\.old\.txt\.kelvaro-[A-Za-z0-9]{8}\.tmp)");
  ASSERT_TRUE(eventually([&] {
    const std::vector<std::string> names = names_in(dir.path());
    return names.size() == 3 && std::regex_match(names[0], temp_name) && fifo.unread() == 0;
  })) << "no named temporary file while the run waits";
  ASSERT_TRUE(run.send_signal(sig));
  const CliResult r = run.finish();
  if (sig == SIGABRT) {
    EXPECT_EQ(r.status, ExitStatus::signal(SIGABRT));
  } else {
    EXPECT_EQ(r.status, ExitStatus::code(128 + sig));
  }
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.fifo", "old.txt"}));
  EXPECT_EQ(dir.read("old.txt"), "old\r\n");
}

INSTANTIATE_TEST_SUITE_P(, NamedTemporaryFile,
                         ::testing::Values(SIGTERM, SIGUSR1, SIGXCPU, SIGPROF, SIGABRT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

TEST_F(NamedTemporaryFile, IsRenamedIntoPlaceWhole) {
  TempDir dir;
  const std::string expected = plain_conversion();
  dir.write("old.txt", "old\r\n");
  CliResult r = run_cli(without_unnamed_files({"-f", kSeq, "old.txt"}, dir.path()));
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  r = run_cli(without_unnamed_files({kSeq, "new.txt"}, dir.path()));
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"new.txt", "old.txt"}));
  EXPECT_EQ(dir.read("old.txt"), expected);
  EXPECT_EQ(dir.read("new.txt"), expected);

  // A batch by named files alone: each output whole, no temporary name left.
  for (const char* name : {"a.seq", "b.seq", "c.seq"}) dir.write(name, corpus_bytes());
  r = run_cli(without_unnamed_files({"-d", "out", "a.seq", "b.seq", "c.seq"}, dir.path()));
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  EXPECT_EQ(names_in(dir / "out"), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  for (const char* path : {"out/a.txt", "out/b.txt", "out/c.txt"}) {
    EXPECT_EQ(dir.read(path), expected) << path;
  }
}

// A SIGALRM sent while the open of a FIFO waits for a writer (the wait has
// timer signals of its own) ends the run as well.
TEST(CaughtSignalDuringOpen, SigalrmWhileAFifoWaitsForAWriter) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "in.fifo").c_str(), 0644), 0);
  CliProcess run({.program = kKelvaro, .args = {"in.fifo", "out.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(eventually([&] { return process_state(run.pid()) == 'S'; }));
  std::this_thread::sleep_for(Millis{100});
  ASSERT_TRUE(run.send_signal(SIGALRM));
  EXPECT_EQ(run.finish().status, ExitStatus::code(128 + SIGALRM));
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"in.fifo"});
}

// ---------------------------------------------------------------------------
// -f keeps the replaced file's owner and group where it may; where it may not,
// the set-user and set-group bits go.

TEST(ReplacedFile, KeepsItsOwnerOrLosesItsSetIdBits) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the privilege to own files as others";
  const passwd* nobody = ::getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  TempDir dir;
  const std::string expected = plain_conversion();
  ::chmod(dir.path().c_str(), 0777);
  dir.write("in.seq", corpus_bytes());
  ::chmod((dir / "in.seq").c_str(), 0644);

  // Run by root: the file stays nobody's, with its bits.
  dir.write("theirs.txt", "old\r\n");
  ASSERT_EQ(::chown((dir / "theirs.txt").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
  ASSERT_EQ(::chmod((dir / "theirs.txt").c_str(), 04755), 0);
  CliResult r =
      run_cli({.program = kKelvaro, .args = {"-f", "in.seq", "theirs.txt"}, .cwd = dir.path()});
  ASSERT_EQ(r.status, ExitStatus::code(0)) << r.err;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "theirs.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_gid, nobody->pw_gid);
  EXPECT_EQ(st.st_mode & 07777, 04755u);
  EXPECT_EQ(dir.read("theirs.txt"), expected);

  // Run by nobody over root's file: it cannot keep root as the owner, so the
  // bits that would run it as nobody's go.
  dir.write("roots.txt", "old\r\n");
  ASSERT_EQ(::chmod((dir / "roots.txt").c_str(), 06755), 0);
  Options options = Options::for_program("/bin/sh", dir.path());
  options.env.push_back("KELVARO=" + kKelvaro);
  const std::string script = dir / "run.sh";
  dir.write("run.sh", "#!/bin/sh\nexec \"$KELVARO\" -f in.seq roots.txt\n");
  ::chmod(script.c_str(), 0755);
  options.program = script;
  const BatchResult as_nobody = run_as_user(options, nobody->pw_uid, nobody->pw_gid);
  ASSERT_EQ(as_nobody.exec_errno, 0);
  if (as_nobody.status == ExitStatus::code(126)) {  // the shell could not run it
    GTEST_SKIP() << "the program cannot be started as user " << nobody->pw_uid
                 << ": its path is out of that user's reach (" << as_nobody.output << ")";
  }
  ASSERT_EQ(as_nobody.status, ExitStatus::code(0)) << as_nobody.output;
  ASSERT_EQ(::stat((dir / "roots.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, nobody->pw_uid);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(dir.read("roots.txt"), expected);
}

// ---------------------------------------------------------------------------
// Names: a long OUT that the system takes is taken, and a name with a newline
// stays on the message's one line.

TEST(OutputName, AsLongAsTheSystemTakes) {
  TempDir dir;
  const std::string expected = plain_conversion();
  // A relative OUT of close to PATH_MAX bytes whose last part is short: a
  // temporary name beside it, taken as a whole path, would pass the limit.
  const int base = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(base, 0);
  std::string path;
  while (path.size() + 251 <= 4080) {
    path += (path.empty() ? "" : "/") + std::string(250, 'd');
    ASSERT_EQ(::mkdirat(base, path.c_str(), 0755), 0) << std::strerror(errno);
  }
  path += "/" + std::string(4080 - path.size() - 1, 'e');
  ASSERT_EQ(::mkdirat(base, path.c_str(), 0755), 0) << std::strerror(errno);
  const std::string out = path + "/o.txt";
  ASSERT_LT(out.size(), 4096u);
  const CliResult r = run_cli({.program = kKelvaro, .args = {kSeq, out}, .cwd = dir.path()});
  EXPECT_EQ(r.status, ExitStatus::code(0)) << r.err;
  const int fd = ::openat(base, out.c_str(), O_RDONLY | O_CLOEXEC);
  ::close(base);
  ASSERT_GE(fd, 0) << std::strerror(errno);
  std::string written;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
    written.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  EXPECT_EQ(written, expected);
}

TEST(MessageName, WithControlCharactersStaysOnOneLine) {
  TempDir dir;
  struct Case {
    std::string name;
    std::string shown;
  };
  for (const Case& c : {Case{"a\nb/x.txt", R"('a'$'\n''b/x.txt')"},
                        Case{"tab\there/it's.txt", R"('tab'$'\t''here/it'\''s.txt')"},
                        Case{"bell\x07/x", R"('bell'$'\007''/x')"}}) {
    const CliResult r = run_cli({.program = kKelvaro, .args = {kSeq, c.name}, .cwd = dir.path()});
    EXPECT_EQ(r.status, ExitStatus::code(1));
    EXPECT_TRUE(std::regex_match(r.err, std::regex("kelvaro: [^\n]+: [^\n]+\n"))) << escaped(r.err);
    EXPECT_TRUE(r.err.starts_with("kelvaro: " + c.shown + ": ")) << escaped(r.err);
  }
}

// ---------------------------------------------------------------------------
// The terminal: /dev/tty and standard input are one terminal, set once, so a
// continue never brings back a cooked moment.

TEST(OneTerminal, StaysRawThroughAStormOfContinues) {
  TempDir dir;
  dir.write("in.seq", corpus_bytes());
  PtySession s = PtySession::start(Options::for_program(kKelvaro, dir.path()));
  ASSERT_TRUE(s.wait_for(kInPrompt));
  std::atomic<bool> storm{true};
  std::atomic<int> looks{0};
  std::atomic<int> cooked{0};
  std::thread watcher([&] {
    while (storm) {
      const tcflag_t local = s.terminal_modes().modes.c_lflag;
      ++looks;
      if ((local & (ECHO | ICANON)) != 0) ++cooked;
    }
  });
  for (int i = 0; i < 1000; ++i) {
    ::kill(s.pid(), SIGCONT);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  storm = false;
  watcher.join();
  EXPECT_EQ(cooked.load(), 0) << "of " << looks.load() << " looks at the flags";
  EXPECT_GT(looks.load(), 1000);
  // The dialogue goes on as if nothing had happened.
  ASSERT_TRUE(answer_dialogue(s, "in.seq", "out.txt", "m"));
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes()));
}

// Keys typed before the program made the terminal raw went through the cooked
// terminal, which turned Enter into LF: it still counts as Enter.
TEST(TypedAhead, EnterBeforeRawModeIsEnter) {
  TempDir dir;
  dir.write("in.seq", corpus_bytes());
  PtySession s = PtySession::start(Options::for_program(kDusmeri, dir.path()));
  s.send("in.seq\r");
  ASSERT_TRUE(s.wait_for(kOutPrompt));
  s.type("out.seq\r");
  EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
  EXPECT_TRUE(dir.exists("OUT.SEQ")) << escaped(s.screen());
}

}  // namespace
}  // namespace e2e

#pragma once

// A real program run in a pseudo-terminal, for end-to-end tests.
//
// PtySession::start() creates a pseudo-terminal pair, forks, and in the child makes
// the terminal the controlling terminal and standard input, output and error (each
// of them may be redirected to a file or to a descriptor instead), changes to the
// given working directory, sets the environment, resource limits, umask and ignored
// signals, and executes the program. The test then plays the person at the
// keyboard and reads what the program wrote to the terminal:
//
//   TempDir dir;
//   PtySession s = PtySession::start(Options::for_program(KELVARO_BIN, dir.path()));
//   ASSERT_TRUE(s.wait_for("File IN  : "));
//   s.type("in.seq\r");
//   ...
//   EXPECT_EQ(s.wait_exit(), ExitStatus::code(0));
//   EXPECT_EQ(s.screen(), expected_bytes);
//   EXPECT_TRUE(same_modes(s.initial_modes(), s.terminal_modes()));
//
// Every wait has a deadline and fails with a readable message (the screen so far,
// escaped) instead of hanging; a child still running when the session is
// destroyed, or when wait_exit() runs out of time, is killed.
//
// The parent keeps its own descriptor of the terminal's slave side open for the
// whole session: the terminal settings can be read before, during and after the
// run, and the terminal does not hang up when the program exits.
//
// Options::terminal = Terminal::none runs the program without any controlling
// terminal instead (a new session, standard input and output on pipes unless
// redirected to files), as a batch job or CI would; screen() then holds what the
// program wrote to standard output.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Millis = std::chrono::milliseconds;

/// Deadline for something that should happen at once (an echo, a prompt, an exit).
/// A run that works meets it in milliseconds; the margin is for loaded CI machines.
inline constexpr Millis kDeadline{5000};

enum class Terminal {
  pty,   // the pseudo-terminal is the controlling terminal and stdin/stdout/stderr
  none,  // no controlling terminal at all; stdin and stdout are pipes or files
};

struct ResourceLimit {
  int resource;  // RLIMIT_FSIZE, RLIMIT_NOFILE, RLIMIT_AS, ...
  rlim_t soft;
  rlim_t hard;
};

struct Options {
  std::string program;            // path of the binary
  std::vector<std::string> args;  // arguments after argv[0]
  std::filesystem::path cwd;      // working directory of the child (must exist)
  /// The whole environment of the child, "NAME=value" each. for_program() fills
  /// PATH, HOME, TERM, LANG and LC_ALL, and passes the sanitizer options through.
  std::vector<std::string> env;
  Terminal terminal = Terminal::pty;

  /// Redirections of the child's standard streams. A path wins over a descriptor;
  /// a descriptor (>= 0) is the parent's, dup2()ed in the child (for pipes).
  std::optional<std::filesystem::path> stdin_file;   // opened read-only
  std::optional<std::filesystem::path> stdout_file;  // created/truncated, 0644
  std::optional<std::filesystem::path> stderr_file;  // created/truncated, 0644
  int stdin_fd = -1;
  int stdout_fd = -1;

  std::vector<ResourceLimit> rlimits;  // applied with setrlimit() before exec
  std::vector<int> ignored_signals;    // set to SIG_IGN before exec (e.g. SIGXFSZ)
  std::optional<mode_t> umask;

  /// Terminal settings put on the pseudo-terminal before the child starts; the
  /// system's default (cooked) settings when absent.
  std::optional<struct termios> initial_modes;
  unsigned short rows = 24;
  unsigned short cols = 80;

  /// Pause after each byte of type(), as a person types.
  Millis key_delay{3};

  /// A program in `cwd` with a minimal environment in the given locale
  /// (LANG and LC_ALL), e.g. "C.UTF-8" or "C".
  static Options for_program(std::string program, std::filesystem::path cwd,
                             std::string locale = "C.UTF-8");
  /// Replaces (or adds) one NAME=value of env.
  Options& set_env(std::string_view name, std::string_view value);
};

/// How the child ended.
struct ExitStatus {
  enum class Kind { exited, signalled, timed_out, not_started };
  Kind kind = Kind::not_started;
  int value = 0;  // exit code, or signal number

  static ExitStatus code(int c) { return {Kind::exited, c}; }
  static ExitStatus signal(int s) { return {Kind::signalled, s}; }
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
  std::string describe() const;
  friend void PrintTo(const ExitStatus& s, std::ostream* os) { *os << s.describe(); }
};

/// The settings of a terminal, as tcgetattr() gives them.
struct TerminalModes {
  struct termios modes {};
};

/// The settings a new pseudo-terminal starts with on this system, as a base for
/// Options::initial_modes.
TerminalModes default_terminal_modes();

/// Success when every flag field, every control character and both speeds are
/// equal; else a message that names each field that differs.
::testing::AssertionResult same_modes(const TerminalModes& expected, const TerminalModes& actual);

/// Bytes shown printable: \r \n \t \e \b and \xNN for the rest.
std::string escaped(std::string_view bytes);

class PtySession {
 public:
  /// Starts the program. Fails the current test (and returns a session whose
  /// pid() is -1) when the terminal, the fork or the exec fails.
  static PtySession start(const Options& options);

  PtySession(PtySession&& other) noexcept;
  PtySession& operator=(PtySession&& other) noexcept;
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;
  ~PtySession();  // kills a child still running, closes every descriptor

  pid_t pid() const { return pid_; }

  // --- Keyboard ---------------------------------------------------------------

  /// Sends the bytes one at a time with key_delay after each, as typed keys.
  /// Do not use it for escape sequences: their bytes must arrive together.
  void type(std::string_view bytes);
  /// Sends the bytes in one write (one key that is a sequence, such as "\x1b[A"),
  /// then pauses key_delay.
  void send(std::string_view bytes);
  /// Terminal::none only: closes the child's standard input pipe (end of input).
  void close_input();

  // --- Screen -----------------------------------------------------------------

  /// Waits until `text` appears in the screen at or after byte `from`.
  ::testing::AssertionResult wait_for(std::string_view text, Millis timeout = kDeadline,
                                      std::size_t from = 0);
  /// Every byte the program wrote to the terminal so far (reads what is waiting).
  /// The reference stays valid until the next call that reads or types.
  const std::string& screen();
  /// Reads for `duration`, for checks that nothing more is printed.
  void read_for(Millis duration);

  // --- Process ----------------------------------------------------------------

  /// Waits for the child to end; on timeout kills it and reports timed_out. The
  /// screen is complete once this returns.
  ExitStatus wait_exit(Millis timeout = kDeadline);
  /// Whether the child is still running (reaps it when it has ended).
  bool running();
  /// Sends a signal to the child. False when it has already been reaped.
  bool send_signal(int signal);
  /// User plus system CPU time the child has used, from /proc/<pid>/stat.
  std::optional<std::chrono::duration<double>> cpu_time() const;

  // --- Terminal ---------------------------------------------------------------

  /// The settings of the terminal just before the child started.
  const TerminalModes& initial_modes() const { return initial_modes_; }
  /// The settings of the terminal now (also after the child has ended).
  TerminalModes terminal_modes() const;
  /// The master side of the terminal (Terminal::pty), for tests that need more.
  int master_fd() const { return master_fd_; }

 private:
  PtySession() = default;
  void release();
  /// Reads what is waiting, waiting at most `wait` for the first byte.
  bool pump(Millis wait);
  void drain_after_exit();
  void write_all(std::string_view bytes);

  pid_t pid_ = -1;
  int master_fd_ = -1;  // screen and keyboard (pty), or -1
  int slave_fd_ = -1;   // kept open for the terminal settings (pty)
  int input_fd_ = -1;   // keyboard: the master, or the stdin pipe (none)
  int output_fd_ = -1;  // screen: the master, or the stdout pipe (none)
  Millis key_delay_{3};
  std::string screen_;
  TerminalModes initial_modes_;
  std::optional<ExitStatus> exit_;
};

/// The bytes of any file; nullopt when it cannot be read.
std::optional<std::string> read_file(const std::filesystem::path& path);

/// A fresh, empty working directory, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

  /// Writes a file of exactly these bytes.
  void write(std::string_view name, std::string_view bytes) const;
  /// The bytes of a file; nullopt when it cannot be read.
  std::optional<std::string> read(std::string_view name) const;
  bool exists(std::string_view name) const;
  /// The names of the directory's entries, sorted by bytes.
  std::vector<std::string> entries() const;

 private:
  std::filesystem::path path_;
};

}  // namespace e2e

#include "tests/e2e/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// After the child has ended, output it wrote last may still be on its way through
// the terminal's buffers: reading stops once nothing has come for this long.
constexpr Millis kQuietAfterExit{60};

void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Only async-signal-safe calls between fork() and exec().
[[noreturn]] void child_fail(int report_fd, int step) {
  const int data[2] = {step, errno};
  [[maybe_unused]] ssize_t n = ::write(report_fd, data, sizeof data);
  _exit(127);
}

enum ChildStep : int {
  kStepSession = 1,
  kStepTerminal,
  kStepStdin,
  kStepStdout,
  kStepStderr,
  kStepCwd,
  kStepLimit,
  kStepSignal,
  kStepExec,
};

const char* step_name(int step) {
  switch (step) {
    case kStepSession:
      return "setsid";
    case kStepTerminal:
      return "making the terminal the controlling terminal";
    case kStepStdin:
      return "redirecting standard input";
    case kStepStdout:
      return "redirecting standard output";
    case kStepStderr:
      return "redirecting standard error";
    case kStepCwd:
      return "chdir";
    case kStepLimit:
      return "setrlimit";
    case kStepSignal:
      return "ignoring a signal";
    case kStepExec:
      return "exec";
    default:
      return "?";
  }
}

// Puts `fd` on standard stream `target`, or opens `path` there.
bool redirect(const std::optional<std::filesystem::path>& path, int fd, int target, int flags,
              const char* path_cstr) {
  if (path) {
    const int opened = ::open(path_cstr, flags, 0644);
    if (opened < 0) return false;
    if (opened != target) {
      if (::dup2(opened, target) < 0) return false;
      ::close(opened);
    }
    return true;
  }
  if (fd >= 0 && fd != target) return ::dup2(fd, target) >= 0;
  return true;
}

}  // namespace

// --- Options -------------------------------------------------------------------

Options Options::for_program(std::string program, std::filesystem::path cwd, std::string locale) {
  Options o;
  o.program = std::move(program);
  o.cwd = std::move(cwd);
  o.env = {"PATH=/usr/bin:/bin", "HOME=" + o.cwd.string(), "TERM=xterm", "LANG=" + locale,
           "LC_ALL=" + locale};
  // The sanitizer builds read their settings from the environment.
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name)) o.set_env(name, value);
  }
  return o;
}

Options& Options::set_env(std::string_view name, std::string_view value) {
  const std::string prefix = std::string(name) + "=";
  std::erase_if(env, [&](const std::string& e) { return e.starts_with(prefix); });
  env.push_back(prefix + std::string(value));
  return *this;
}

// --- ExitStatus and terminal settings --------------------------------------------

std::string ExitStatus::describe() const {
  switch (kind) {
    case Kind::exited:
      return "exit status " + std::to_string(value);
    case Kind::signalled:
      return "killed by signal " + std::to_string(value) + " (" + strsignal(value) + ")";
    case Kind::timed_out:
      return "still running at the deadline (killed)";
    case Kind::not_started:
      return "not started";
  }
  return "?";
}

::testing::AssertionResult same_modes(const TerminalModes& expected, const TerminalModes& actual) {
  const struct termios& e = expected.modes;
  const struct termios& a = actual.modes;
  std::ostringstream diff;
  auto flags = [&](const char* name, tcflag_t want, tcflag_t got) {
    if (want != got) {
      diff << " " << name << " 0" << std::oct << want << " != 0" << got << std::dec << " (bits 0"
           << std::oct << (want ^ got) << std::dec << ")";
    }
  };
  flags("c_iflag", e.c_iflag, a.c_iflag);
  flags("c_oflag", e.c_oflag, a.c_oflag);
  flags("c_cflag", e.c_cflag, a.c_cflag);
  flags("c_lflag", e.c_lflag, a.c_lflag);
  for (int i = 0; i < NCCS; ++i) {
    if (e.c_cc[i] != a.c_cc[i]) {
      diff << " c_cc[" << i << "] " << int{e.c_cc[i]} << " != " << int{a.c_cc[i]};
    }
  }
  if (cfgetispeed(&e) != cfgetispeed(&a)) diff << " input speed differs";
  if (cfgetospeed(&e) != cfgetospeed(&a)) diff << " output speed differs";
  if (diff.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "terminal settings differ (expected != actual):" << diff.str();
}

TerminalModes default_terminal_modes() {
  TerminalModes m;
  int master = -1;
  int slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
    ADD_FAILURE() << "openpty: " << std::strerror(errno);
    return m;
  }
  tcgetattr(slave, &m.modes);
  ::close(slave);
  ::close(master);
  return m;
}

std::string escaped(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    switch (b) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\b':
        out += "\\b";
        break;
      case 0x1b:
        out += "\\e";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (b >= 32 && b < 127) {
          out += c;
        } else {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02X", b);
          out += hex;
        }
    }
  }
  return out;
}

// --- PtySession ------------------------------------------------------------------

PtySession PtySession::start(const Options& options) {
  PtySession s;
  s.key_delay_ = options.key_delay;

  // Descriptors the child takes as its standard streams when nothing else is given.
  int child_in = -1;
  int child_out = -1;
  int child_err = -1;
  int parent_ends[2] = {-1, -1};  // Terminal::none: keyboard and screen pipes

  if (options.terminal == Terminal::pty) {
    struct winsize size {};
    size.ws_row = options.rows;
    size.ws_col = options.cols;
    if (openpty(&s.master_fd_, &s.slave_fd_, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << "openpty: " << std::strerror(errno);
      return s;
    }
    ::fcntl(s.master_fd_, F_SETFD, FD_CLOEXEC);
    ::fcntl(s.slave_fd_, F_SETFD, FD_CLOEXEC);
    if (options.initial_modes && tcsetattr(s.slave_fd_, TCSANOW, &*options.initial_modes) != 0) {
      ADD_FAILURE() << "tcsetattr: " << std::strerror(errno);
      return s;
    }
    tcgetattr(s.slave_fd_, &s.initial_modes_.modes);
    s.input_fd_ = s.master_fd_;
    s.output_fd_ = s.master_fd_;
    child_in = child_out = child_err = s.slave_fd_;
  } else {
    int in_pipe[2];
    int out_pipe[2];
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0) {
      ADD_FAILURE() << "pipe: " << std::strerror(errno);
      return s;
    }
    child_in = in_pipe[0];
    child_out = child_err = out_pipe[1];
    parent_ends[0] = in_pipe[1];
    parent_ends[1] = out_pipe[0];
  }

  // The child reports a failing step (and its errno) through this pipe; exec
  // closes it, so an empty read means the program runs.
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return s;
  }

  // Everything the child needs, prepared before fork().
  std::vector<std::string> arg_strings{options.program};
  arg_strings.insert(arg_strings.end(), options.args.begin(), options.args.end());
  std::vector<char*> argv;
  for (auto& a : arg_strings) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_strings = options.env;
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string cwd = options.cwd.string();
  const std::string in_path = options.stdin_file ? options.stdin_file->string() : "";
  const std::string out_path = options.stdout_file ? options.stdout_file->string() : "";
  const std::string err_path = options.stderr_file ? options.stderr_file->string() : "";

  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    close_fd(report[0]);
    close_fd(report[1]);
    return s;
  }
  if (pid == 0) {
    const int fd = report[1];
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (::setsid() < 0) child_fail(fd, kStepSession);
    if (options.terminal == Terminal::pty && ::ioctl(s.slave_fd_, TIOCSCTTY, 0) != 0) {
      child_fail(fd, kStepTerminal);
    }
    if (!redirect(options.stdin_file, options.stdin_fd >= 0 ? options.stdin_fd : child_in, 0,
                  O_RDONLY, in_path.c_str())) {
      child_fail(fd, kStepStdin);
    }
    if (!redirect(options.stdout_file, options.stdout_fd >= 0 ? options.stdout_fd : child_out, 1,
                  O_WRONLY | O_CREAT | O_TRUNC, out_path.c_str())) {
      child_fail(fd, kStepStdout);
    }
    if (!redirect(options.stderr_file, child_err, 2, O_WRONLY | O_CREAT | O_TRUNC,
                  err_path.c_str())) {
      child_fail(fd, kStepStderr);
    }
    // The standard streams must survive exec even where they are the very
    // descriptors (marked close-on-exec) that the parent made.
    for (int std_fd = 0; std_fd <= 2; ++std_fd) ::fcntl(std_fd, F_SETFD, 0);
    if (::chdir(cwd.c_str()) != 0) child_fail(fd, kStepCwd);
    for (const ResourceLimit& limit : options.rlimits) {
      const struct rlimit value { limit.soft, limit.hard };
      if (::setrlimit(limit.resource, &value) != 0) child_fail(fd, kStepLimit);
    }
    for (int sig : options.ignored_signals) {
      if (signal(sig, SIG_IGN) == SIG_ERR) child_fail(fd, kStepSignal);
    }
    if (options.umask) ::umask(*options.umask);
    ::execve(argv[0], argv.data(), envp.data());
    child_fail(fd, kStepExec);
  }

  s.pid_ = pid;
  close_fd(report[1]);
  if (options.terminal == Terminal::none) {
    ::close(child_in);
    ::close(child_out);
    s.input_fd_ = parent_ends[0];
    s.output_fd_ = parent_ends[1];
  }
  int failure[2] = {0, 0};
  ssize_t n;
  do {
    n = ::read(report[0], failure, sizeof failure);
  } while (n < 0 && errno == EINTR);
  close_fd(report[0]);
  if (n > 0) {
    ADD_FAILURE() << "starting " << options.program << ": " << step_name(failure[0])
                  << " failed: " << std::strerror(failure[1]);
    s.wait_exit(kDeadline);
  }
  if (s.output_fd_ >= 0) ::fcntl(s.output_fd_, F_SETFL, O_NONBLOCK);
  return s;
}

PtySession::PtySession(PtySession&& other) noexcept {
  *this = std::move(other);
}

PtySession& PtySession::operator=(PtySession&& other) noexcept {
  if (this != &other) {
    release();
    pid_ = std::exchange(other.pid_, -1);
    master_fd_ = std::exchange(other.master_fd_, -1);
    slave_fd_ = std::exchange(other.slave_fd_, -1);
    input_fd_ = std::exchange(other.input_fd_, -1);
    output_fd_ = std::exchange(other.output_fd_, -1);
    key_delay_ = other.key_delay_;
    screen_ = std::move(other.screen_);
    initial_modes_ = other.initial_modes_;
    exit_ = std::exchange(other.exit_, std::nullopt);
  }
  return *this;
}

PtySession::~PtySession() {
  release();
}

void PtySession::release() {
  if (pid_ > 0 && !exit_) {
    ::kill(pid_, SIGKILL);
    int status;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  pid_ = -1;
  if (input_fd_ != master_fd_) close_fd(input_fd_);
  if (output_fd_ != master_fd_) close_fd(output_fd_);
  input_fd_ = output_fd_ = -1;
  close_fd(master_fd_);
  close_fd(slave_fd_);
}

void PtySession::write_all(std::string_view bytes) {
  if (input_fd_ < 0) {
    ADD_FAILURE() << "no keyboard to type on (input closed or not started)";
    return;
  }
  while (!bytes.empty()) {
    const ssize_t n = ::write(input_fd_, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pump(Millis{5});
        continue;
      }
      ADD_FAILURE() << "writing keys: " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtySession::type(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    write_all(bytes.substr(i, 1));
    pump(key_delay_);  // reading meanwhile keeps the program's output flowing
  }
}

void PtySession::send(std::string_view bytes) {
  write_all(bytes);
  pump(key_delay_);
}

void PtySession::close_input() {
  if (input_fd_ >= 0 && input_fd_ != master_fd_) close_fd(input_fd_);
}

bool PtySession::pump(Millis wait) {
  if (output_fd_ < 0) {
    if (wait.count() > 0) std::this_thread::sleep_for(wait);
    return false;
  }
  pollfd p{output_fd_, POLLIN, 0};
  const int ready = ::poll(&p, 1, static_cast<int>(wait.count()));
  if (ready <= 0) return false;
  bool got = false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(output_fd_, buffer, sizeof buffer);
    if (n > 0) {
      screen_.append(buffer, static_cast<std::size_t>(n));
      got = true;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN)) {
      // End of the screen pipe (Terminal::none), or a terminal error.
      if (output_fd_ != master_fd_) close_fd(output_fd_);
    }
    break;
  }
  return got;
}

::testing::AssertionResult PtySession::wait_for(std::string_view text, Millis timeout,
                                                std::size_t from) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    if (screen_.size() >= from && screen_.find(text, from) != std::string::npos) {
      return ::testing::AssertionSuccess();
    }
    const auto now = Clock::now();
    if (now >= deadline) break;
    if (!running()) {
      drain_after_exit();
      if (screen_.size() >= from && screen_.find(text, from) != std::string::npos) {
        return ::testing::AssertionSuccess();
      }
      return ::testing::AssertionFailure()
             << "\"" << escaped(text) << "\" never appeared: the program ended ("
             << exit_->describe() << "); screen: \"" << escaped(screen_) << "\"";
    }
    pump(std::min(Millis{20}, std::chrono::duration_cast<Millis>(deadline - now) + Millis{1}));
  }
  return ::testing::AssertionFailure()
         << "\"" << escaped(text) << "\" did not appear within " << timeout.count()
         << " ms; screen: \"" << escaped(screen_) << "\"";
}

const std::string& PtySession::screen() {
  while (pump(Millis{0})) {
  }
  return screen_;
}

void PtySession::read_for(Millis duration) {
  const auto deadline = Clock::now() + duration;
  for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
    pump(std::chrono::duration_cast<Millis>(deadline - now) + Millis{1});
  }
}

void PtySession::drain_after_exit() {
  while (pump(kQuietAfterExit)) {
  }
}

bool PtySession::running() {
  if (exit_) return false;
  if (pid_ <= 0) return false;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, WNOHANG);
  if (r == 0) return true;
  if (r < 0) {
    exit_ = ExitStatus{};
    return false;
  }
  exit_ = WIFEXITED(status) ? ExitStatus::code(WEXITSTATUS(status))
                            : ExitStatus::signal(WTERMSIG(status));
  return false;
}

ExitStatus PtySession::wait_exit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  while (running()) {
    if (Clock::now() >= deadline) {
      ::kill(pid_, SIGKILL);
      int status;
      while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
      }
      exit_ = ExitStatus{ExitStatus::Kind::timed_out, 0};
      break;
    }
    pump(Millis{10});
  }
  drain_after_exit();
  return exit_.value_or(ExitStatus{});
}

bool PtySession::send_signal(int signal) {
  if (!running()) return false;
  return ::kill(pid_, signal) == 0;
}

std::optional<std::chrono::duration<double>> PtySession::cpu_time() const {
  if (pid_ <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name (field 2) may hold blanks and parentheses: count fields
  // from the last ')'. After it come state (3), ... utime (14), stime (15).
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 1));
  std::string field;
  unsigned long long utime = 0;
  unsigned long long stime = 0;
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) utime = std::stoull(field);
    if (index == 15) stime = std::stoull(field);
  }
  const long ticks = sysconf(_SC_CLK_TCK);
  return std::chrono::duration<double>(static_cast<double>(utime + stime) /
                                       static_cast<double>(ticks));
}

TerminalModes PtySession::terminal_modes() const {
  TerminalModes m;
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &m.modes) != 0) {
    ADD_FAILURE() << "no terminal settings to read (Terminal::none, or tcgetattr failed)";
  }
  return m;
}

// --- TempDir -----------------------------------------------------------------------

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/cbmtext-e2e-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp " << pattern << ": " << std::strerror(errno);
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Entries a test made read-only or unreadable must not outlive it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void TempDir::write(std::string_view name, std::string_view bytes) const {
  std::ofstream out(path_ / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) ADD_FAILURE() << "cannot write " << (path_ / name);
}

std::optional<std::string> TempDir::read(std::string_view name) const {
  return read_file(path_ / name);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool TempDir::exists(std::string_view name) const {
  std::error_code ignored;
  return std::filesystem::symlink_status(path_ / name, ignored).type() !=
         std::filesystem::file_type::not_found;
}

std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(path_, ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace e2e

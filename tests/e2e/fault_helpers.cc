#include "tests/e2e/fault_helpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

namespace e2e {

::testing::AssertionResult shows_report(std::string_view screen, std::string_view program,
                                        const std::vector<int>& numbers) {
  std::string name(program);
  name.resize(8, ' ');
  std::string alternatives;
  for (int n : numbers) {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", n);
    alternatives += (alternatives.empty() ? "" : "|") + std::string(digits);
  }
  const std::regex report("\r\nError (" + alternatives + ") occurred in module " + name +
                          " at address [0-9A-F]{4}:[0-9A-F]{4}\r\n");
  const std::string text(screen);
  if (std::regex_search(text, report)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no report of error " << alternatives << " for "
                                       << program << " in \"" << escaped(screen) << "\"";
}

DirectoryPicture picture(const std::filesystem::path& dir) {
  DirectoryPicture entries;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    const auto type = entry.symlink_status(ec).type();
    if (type == std::filesystem::file_type::symlink) {
      entries[name] = "-> " + std::filesystem::read_symlink(entry.path(), ec).string();
    } else if (type == std::filesystem::file_type::directory) {
      entries[name] = "<dir>";
    } else if (type == std::filesystem::file_type::regular) {
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      entries[name] = bytes.str();
    } else {
      entries[name] = "<other>";
    }
  }
  return entries;
}

std::string digit_lines(int count, int width, std::string_view end) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    for (int d = 0; d < width; ++d) out += static_cast<char>('0' + (i + d) % 10);
    out += end;
  }
  return out;
}

::testing::AssertionResult answer_dialogue(PtySession& s, std::string_view input,
                                           std::string_view output, std::string_view answer) {
  if (auto shown = s.wait_for("File IN  : "); !shown) return shown;
  s.type(std::string(input) + "\r");
  if (auto shown = s.wait_for("File OUT : "); !shown) return shown;
  s.type(std::string(output) + "\r");
  if (answer.empty()) return ::testing::AssertionSuccess();
  if (auto shown = s.wait_for("(C/M) : "); !shown) return shown;
  s.type(answer);
  return ::testing::AssertionSuccess();
}

ExitStatus press_key_to_end(PtySession& s) {
  if (!s.wait_for("Hit any key to return to system")) return s.wait_exit();
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (s.running() && std::chrono::steady_clock::now() < deadline) {
    s.type("x");
    s.read_for(Millis{100});
  }
  return s.wait_exit();
}

BatchResult run_as_user(const Options& options, uid_t uid, gid_t gid, Millis timeout) {
  BatchResult result;
  int out[2];
  int report[2];
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(report, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return result;
  }
  std::vector<std::string> env_strings = options.env;
  std::vector<char*> envp;
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = options.program;
  char* argv[] = {program.data(), nullptr};
  const std::string cwd = options.cwd.string();
  const std::string in_path = options.stdin_file ? options.stdin_file->string() : "/dev/null";

  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return result;
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec; a failure sends its errno back.
    auto fail = [&] {
      const int e = errno;
      [[maybe_unused]] ssize_t n = ::write(report[1], &e, sizeof e);
      _exit(127);
    };
    for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
    if (::setsid() < 0) fail();
    const int in = ::open(in_path.c_str(), O_RDONLY);
    if (in < 0 || ::dup2(in, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(out[1], 2) < 0) fail();
    if (::chdir(cwd.c_str()) != 0) fail();
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) fail();
    ::execve(argv[0], argv, envp.data());
    fail();
  }
  ::close(out[1]);
  ::close(report[1]);
  int child_errno = 0;
  if (::read(report[0], &child_errno, sizeof child_errno) == sizeof child_errno) {
    result.exec_errno = child_errno;
  }
  ::close(report[0]);

  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<Millis>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    result.output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(out[0]);

  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      result.status = ExitStatus{ExitStatus::Kind::timed_out, 0};
      return result;
    }
    ::waitpid(pid, &status, 0);
  }
  result.status = WIFEXITED(status) ? ExitStatus::code(WEXITSTATUS(status))
                                    : ExitStatus::signal(WTERMSIG(status));
  return result;
}

char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return '?';
  // The command name (field 2) may hold blanks and parentheses.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return '?';
  return line[close + 2];
}

std::optional<pid_t> only_child_of(pid_t parent) {
  std::optional<pid_t> found;
  int count = 0;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(opendir("/proc"), closedir);
  if (!proc) return std::nullopt;
  while (const dirent* entry = readdir(proc.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in("/proc/" + name + "/stat");
    std::string line;
    if (!std::getline(in, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string state;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) {
      found = static_cast<pid_t>(std::stol(name));
      ++count;
    }
  }
  if (count != 1) return std::nullopt;
  return found;
}

Fifo::Fifo(std::filesystem::path path) : path_(std::move(path)) {
  if (::mkfifo(path_.c_str(), 0644) != 0) {
    ADD_FAILURE() << "mkfifo " << path_ << ": " << std::strerror(errno);
    return;
  }
  // Open for both directions: neither this open nor the program's waits for the
  // other side, and the program never sees an end of data while the test runs.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CLOEXEC);
  if (fd_ < 0) ADD_FAILURE() << "open " << path_ << ": " << std::strerror(errno);
}

Fifo::~Fifo() {
  if (fd_ >= 0) ::close(fd_);
}

void Fifo::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ADD_FAILURE() << "writing to " << path_ << ": " << std::strerror(errno);
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

int Fifo::unread() const {
  int n = 0;
  if (::ioctl(fd_, FIONREAD, &n) != 0) return -1;
  return n;
}

}  // namespace e2e

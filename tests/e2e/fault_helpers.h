#pragma once

// What the fault, signal and hostile-input tests need beyond PtySession: the
// run-time error report as the programs print it, a picture of a directory to
// prove that nothing in it changed, a run as another user, a FIFO to feed an
// input slowly, and a look at the state of a process.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/pty_session.h"

namespace e2e {

/// Success when `screen` holds the report line of run-time error `number` of the
/// program (upper-case name, e.g. "KELVARO"): CR LF, "Error NN occurred in module ",
/// the name padded to eight, " at address XXXX:XXXX", CR LF. With several numbers,
/// any one of them will do.
::testing::AssertionResult shows_report(std::string_view screen, std::string_view program,
                                        const std::vector<int>& numbers);

/// Every entry of a directory (not recursing): regular files with their bytes,
/// symbolic links as "-> target", directories as "<dir>", others as "<other>".
using DirectoryPicture = std::map<std::string, std::string>;
DirectoryPicture picture(const std::filesystem::path& dir);

/// Plain data whose conversion needs no table: digits are the same bytes in CBM
/// and IBM text. `count` lines of `width` digits each, every line ended by `end`.
std::string digit_lines(int count, int width, std::string_view end);

/// Types the input name, the output name and (kelvaro) the answer to the control
/// code question, each after its prompt has appeared. An empty answer types none.
::testing::AssertionResult answer_dialogue(PtySession& s, std::string_view input,
                                           std::string_view output, std::string_view answer);

/// Ends the wait for a key after a run-time error report and waits for the exit.
/// The program empties the keyboard buffer before it waits, so a key that comes
/// too early is lost: the key is pressed again until the program has ended.
ExitStatus press_key_to_end(PtySession& s);

/// A finished run without a terminal: the exit and everything written to
/// standard output and standard error.
struct BatchResult {
  ExitStatus status;
  std::string output;
  /// errno of a failed exec (for instance the binary is out of the user's reach).
  int exec_errno = 0;
};

/// Runs options.program in options.cwd as the given user and group (with no
/// supplementary groups), in a new session without a terminal, standard input
/// from options.stdin_file, with options.env. Needs the privilege to change user.
BatchResult run_as_user(const Options& options, uid_t uid, gid_t gid, Millis timeout = kDeadline);

/// The state letter of /proc/<pid>/stat (R, S, T, Z, ...), or '?' when it is gone.
char process_state(pid_t pid);

/// The one child process of `parent`, when there is exactly one.
std::optional<pid_t> only_child_of(pid_t parent);

/// Polls `condition` every few milliseconds until it holds or the time is up.
template <typename Condition>
bool eventually(Condition condition, Millis timeout = kDeadline);

/// A named pipe in a directory, held open for reading and writing by the test, so
/// that a program opens it at once and then waits in read() for whatever the test
/// writes next.
class Fifo {
 public:
  explicit Fifo(std::filesystem::path path);
  ~Fifo();
  Fifo(const Fifo&) = delete;
  Fifo& operator=(const Fifo&) = delete;

  void write(std::string_view bytes);
  /// Bytes written and not yet read by anyone.
  int unread() const;

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

template <typename Condition>
bool eventually(Condition condition, Millis timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(Millis{5});
  }
}

}  // namespace e2e

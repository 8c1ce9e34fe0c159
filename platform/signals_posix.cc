#include "platform/signals_posix.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/terminal_posix.h"

namespace platform {
namespace {

volatile sig_atomic_t g_pending = 0;
volatile sig_atomic_t g_ending = 0;
volatile sig_atomic_t g_continued = 0;  // a SIGCONT came since on_stop cleared it
volatile sig_atomic_t g_resumed = 0;    // for the front end: draw the console line again

void on_terminate(int signal_number) {
  if (g_pending == 0) g_pending = signal_number;
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting call returns, and the run ends
  sigaction(signal_number, &action, nullptr);
}

void on_continue(int) {
  const int saved_errno = errno;
  g_continued = 1;
  if (!g_ending && TerminalModes::reapply_raw()) g_resumed = 1;
  errno = saved_errno;
}

void on_stop(int) {
  if (g_ending) return;  // the program is ending; it does not stop halfway
  const int saved_errno = errno;
  TerminalModes::restore_all();
  // Stop for real with the default action, then take the signal again on resume.
  g_continued = 0;
  install(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  static_cast<void>(raise(SIGTSTP));
  install(SIGTSTP, on_stop);
  // A process group without a shell to continue it is not stopped at all: then
  // nothing came between, and nothing needs drawing again.
  if (TerminalModes::reapply_raw() && g_continued) g_resumed = 1;
  errno = saved_errno;
}

}  // namespace

// Every signal whose default action ends the process and that can be caught,
// beyond the faults of the program itself: each ends the run by the same rules
// as SIGTERM, at the next line boundary or wait, so that nothing is left behind.
constexpr int kTerminating[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                                SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};

// The faults of the program (and the same signals sent from outside): the
// process ends at once by the signal, after the named temporary file, if any,
// is removed and the terminal put back.
constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS};

// The named temporary file to remove on a fault: a directory and a name in it,
// in fixed memory that the handler reads.
volatile sig_atomic_t g_temp_directory = -1;
char g_temp_name[256];

void on_fault(int signal_number) {
  if (g_temp_directory >= 0) unlinkat(g_temp_directory, g_temp_name, 0);
  TerminalModes::restore_all();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  static_cast<void>(sigaction(signal_number, &action, nullptr));
  static_cast<void>(raise(signal_number));
}

void install_if_default(int signal_number, void (*handler)(int)) {
  // A handler that is there already (a sanitizer's report) is kept.
  struct sigaction current {};
  if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
      (current.sa_flags & SA_SIGINFO) == 0) {
    install(signal_number, handler);
  }
}

void install_signal_handlers() {
  for (int s : kTerminating) install(s, on_terminate);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) install(s, on_terminate);
  for (int s : kFaults) install_if_default(s, on_fault);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGPIPE, SIG_IGN);
  // A file size limit then shows as a full disk (a short write), not as a kill
  // that would lose the lines still in the block.
  install(SIGXFSZ, SIG_IGN);
  sigset_t handled;
  sigemptyset(&handled);
  for (int s : kTerminating) sigaddset(&handled, s);
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&handled, s);
  for (int s : {SIGTSTP, SIGCONT}) sigaddset(&handled, s);
  sigprocmask(SIG_UNBLOCK, &handled, nullptr);
}

int pending_signal_number() {
  return g_pending;
}

void note_hang_up() {
  if (g_pending == 0) g_pending = SIGHUP;
}

void note_terminating_signal(int signal_number) {
  on_terminate(signal_number);
}

void set_fault_cleanup(int directory, const char* name) {
  g_temp_directory = -1;
  if (directory < 0 || name == nullptr) return;
  std::size_t i = 0;
  for (; name[i] != '\0' && i + 1 < sizeof g_temp_name; ++i) g_temp_name[i] = name[i];
  g_temp_name[i] = '\0';
  g_temp_directory = directory;
}

bool take_resumed_note() {
  if (g_resumed == 0) return false;
  g_resumed = 0;
  return true;
}

void begin_program_end() {
  g_ending = 1;
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTSTP, SIGCONT, SIGTTIN, SIGTTOU}) sigaddset(&set, s);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace platform

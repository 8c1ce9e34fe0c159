#include "platform/signals_posix.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>

#include "platform/terminal_posix.h"

namespace platform {
namespace {

volatile sig_atomic_t g_pending = 0;

void on_terminate(int signal_number) {
  if (g_pending == 0) g_pending = signal_number;
}

void on_stop(int) {
  const int saved_errno = errno;
  TerminalModes::restore_all();
  // Stop for real with the default action, then take the signal again on resume.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  static_cast<void>(raise(SIGTSTP));
  struct sigaction again {};
  again.sa_handler = on_stop;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  TerminalModes::reapply_raw();
  errno = saved_errno;
}

void on_continue(int) {
  const int saved_errno = errno;
  TerminalModes::reapply_raw();
  errno = saved_errno;
}

void install(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a waiting read returns, and the run ends
  sigaction(signal_number, &action, nullptr);
}

}  // namespace

void install_signal_handlers() {
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) install(s, on_terminate);
  install(SIGTSTP, on_stop);
  install(SIGCONT, on_continue);
  install(SIGPIPE, SIG_IGN);
  // A file size limit then shows as a full disk (a short write), not as a kill
  // that would lose the lines still in the block.
  install(SIGXFSZ, SIG_IGN);
}

int pending_signal_number() {
  return g_pending;
}

void note_hang_up() {
  if (g_pending == 0) g_pending = SIGHUP;
}

}  // namespace platform

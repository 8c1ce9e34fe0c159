#include "platform/terminal_posix.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {
namespace {

// A fixed table, not a container: the signal handlers read it.
struct SavedTerminal {
  int fd = -1;
  dev_t device = 0;
  struct termios original {};
  struct termios raw {};
};
constexpr int kMaxTerminals = 4;
SavedTerminal g_terminals[kMaxTerminals];
volatile sig_atomic_t g_count = 0;

int set_attributes(int fd, const struct termios& t) {
  int rc;
  do {
    rc = tcsetattr(fd, TCSANOW, &t);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

bool TerminalModes::make_raw(int fd, bool input) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return false;
  SavedTerminal* entry = nullptr;
  for (int i = 0; i < g_count; ++i) {
    if (g_terminals[i].device == st.st_rdev) entry = &g_terminals[i];
  }
  struct termios raw {};
  if (entry) {
    raw = entry->raw;
  } else {
    if (g_count == kMaxTerminals) return false;
    struct termios original {};
    if (tcgetattr(fd, &original) != 0) return false;
    entry = &g_terminals[g_count];
    entry->fd = fd;
    entry->device = st.st_rdev;
    entry->original = original;
    raw = original;
  }

  // Output: bytes go to the terminal as written (no LF to CR LF).
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  if (input) {
    // Input: no break signal, no CR to LF, no parity check or stripping of the
    // eighth bit, no flow control.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | INPCK | ISTRIP | IXON);
    // Control: eight-bit characters.
    raw.c_cflag |= CS8;
    // Local: no echo, no line editing, no signals from keys.
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
  }
  entry->raw = raw;
  if (entry == &g_terminals[g_count]) g_count = g_count + 1;
  return set_attributes(fd, raw) == 0;
}

void TerminalModes::restore_all() {
  for (int i = g_count - 1; i >= 0; --i) set_attributes(g_terminals[i].fd, g_terminals[i].original);
}

void TerminalModes::reapply_raw() {
  for (int i = 0; i < g_count; ++i) set_attributes(g_terminals[i].fd, g_terminals[i].raw);
}

}  // namespace platform

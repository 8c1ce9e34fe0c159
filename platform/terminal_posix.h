#pragma once

#include <termios.h>

namespace platform {

/// Switches a terminal to raw mode and remembers how it was, so that every way out
/// of the program, a signal included, can put it back. Async-signal-safe where the
/// signal handlers call it.
class TerminalModes {
 public:
  /// Makes `fd` raw: output passed unchanged and, when `input` is set, keys read
  /// byte by byte without echo, signals or flow control. False when refused.
  static bool make_raw(int fd, bool input);
  /// Puts every terminal back as it was before make_raw. Safe to call repeatedly.
  static void restore_all();
  /// Applies the raw settings again (after the process was stopped and resumed).
  static void reapply_raw();
};

}  // namespace platform

#pragma once

#include "frontend/byte_string.h"

struct Session;

/// The channel through which every console message of the programs is written:
/// the console device, in raw mode. Every byte has reached the device when a print
/// returns; a byte 26 is never written; no line end is ever added on its own.
class ConsoleChannel {
 public:
  explicit ConsoleChannel(Session& session) : session_(session) {}

  /// Opens the console device. Ends the run with error 57 when it is refused.
  void open();
  /// Writes what is held back, as far as the device takes it, and closes it.
  void close();
  bool is_open() const { return open_; }

  /// Writes the text. A refused write ends the run with error 57.
  void print_text(ByteView text);
  /// Writes the text, then CR LF.
  void print_line(ByteView text);
  /// Holds text back (the progress dots) until the next print, the next read of
  /// the input file or the end of the program, so that the dots of a block reach
  /// the device in one write instead of one write per line.
  void print_deferred(ByteView text) { held_ += text; }
  /// Writes what print_deferred holds back. A refused write ends the run (57).
  void flush();

 private:
  void write_out(ByteView bytes);

  Session& session_;
  bool open_ = false;
  ByteString held_;
};

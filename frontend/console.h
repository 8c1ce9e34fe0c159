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
  /// Closes the device; writes nothing.
  void close();
  bool is_open() const { return open_; }

  /// Writes the text. A refused write ends the run with error 57.
  void print_text(ByteView text);
  /// Writes the text, then CR LF.
  void print_line(ByteView text);

 private:
  void write_out(ByteView bytes);

  Session& session_;
  bool open_ = false;
};

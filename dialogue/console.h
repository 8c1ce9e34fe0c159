#pragma once

#include "chars/byte_string.h"
#include "core/progress_ticker.h"
#include "platform/platform.h"

/// The channel through which every console message of the programs is written:
/// the console device, in raw mode. Every byte has reached the device when a print
/// returns; a byte 26 is never written; no line end is ever added on its own.
/// A refusal that a terminating signal explains ends the run by the signal.
class ConsoleChannel final : public ProgressDisplay {
 public:
  ConsoleChannel(platform::Console& device, const platform::SignalWatch& signals)
      : device_(device), signals_(signals) {}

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

  // The progress dots of the conversion loop, held back and shown as above.
  void hold(ByteView dots) override { print_deferred(dots); }
  void show() override { flush(); }

  /// Draws the line being written (a prompt and what was typed so far) once more
  /// from its start, after the program was stopped and continued and the screen
  /// shows the shell's lines instead. Writes nothing while the channel is closed.
  void redraw_line();
  /// Notes bytes that reached the screen by another road (the run-time error
  /// report on standard output, while that is the console).
  void note_shown(ByteView bytes);
  /// Whether the last byte that reached the screen was not a line end.
  bool line_open() const { return line_.size() > line_start_; }
  /// When the console is a terminal in the foreground and a line is open, writes
  /// CR LF, so that the shell's prompt starts on a line of its own. The program's
  /// last word; it works after close() too, and a refusal is ignored.
  void end_open_line();

 private:
  void write_out(ByteView bytes);

  /// The longest stretch of the current line kept for redraw_line.
  static constexpr std::size_t kMaxLineCopy = 1024;

  platform::Console& device_;
  const platform::SignalWatch& signals_;
  bool open_ = false;
  ByteString held_;
  ByteString shown_;  // what flush writes, held_'s of before
  /// What the screen shows of the current line, erasures applied: the bytes
  /// of line_ from line_start_ on (at most kMaxLineCopy).
  ByteString line_;
  std::size_t line_start_ = 0;
};

#include "dialogue/console.h"

#include <utility>

#include "core/run_failure.h"

void ConsoleChannel::open() {
  if (!device_.open_console()) {
    stop_if_signalled(signals_);
    fail(kErrHardware, Site::console_open);
  }
  open_ = true;
}

void ConsoleChannel::flush() {
  if (held_.empty()) return;
  // What is written is no longer held, even when the write fails; the two
  // strings trade places so that both keep their memory for the next dots.
  shown_.swap(held_);
  held_.clear();
  write_out(shown_);
}

void ConsoleChannel::close() {
  if (!open_) return;
  open_ = false;
  // The program is ending or the run is done: a refusal no longer matters.
  if (!held_.empty()) {
    if (device_.write_console(reinterpret_cast<const std::uint8_t*>(held_.data()), held_.size())) {
      note_shown(held_);
    }
    held_.clear();
  }
  device_.close_console();
}

void ConsoleChannel::print_text(ByteView text) {
  flush();
  // Byte 26 would end a DOS console stream; it is left out, the rest goes as is.
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (to_byte(text[i]) == 26) {
      write_out(text.substr(start, i - start));
      start = i + 1;
    }
  }
  write_out(text.substr(start));
}

void ConsoleChannel::print_line(ByteView text) {
  print_text(text);
  write_out("\r\n");
}

void ConsoleChannel::write_out(ByteView bytes) {
  if (bytes.empty()) return;
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  if (!device_.write_console(data, bytes.size())) {
    // A hang-up shows first as a refused write, and a write that nobody reads is
    // given up for a signal: the signal decides the end then.
    stop_if_signalled(signals_);
    fail(kErrHardware, Site::console_write);
  }
  note_shown(bytes);
}

void ConsoleChannel::note_shown(ByteView bytes) {
  // The editor's erasure takes back the character before it.
  if (bytes == "\b \b" && line_open()) {
    line_.pop_back();
    return;
  }
  const std::size_t line_end = bytes.rfind('\n');
  if (line_end == ByteView::npos) {
    line_ += bytes;
  } else {
    line_.assign(bytes.substr(line_end + 1));
    line_start_ = 0;
  }
  // The copy keeps the last kMaxLineCopy bytes; what went before them is cut
  // off now and then, not at every print of a few dots.
  if (line_.size() - line_start_ > kMaxLineCopy) {
    line_start_ = line_.size() - kMaxLineCopy;
    if (line_start_ >= kMaxLineCopy) {
      line_.erase(0, line_start_);
      line_start_ = 0;
    }
  }
}

void ConsoleChannel::redraw_line() {
  if (!open_ || !line_open()) return;
  // From the start of the screen line: the shell has left the cursor on a fresh
  // one, or on this very line, which is then written over with the same bytes.
  // Built by appending: GCC 12 warns falsely (-Wrestrict) of "\r" + a string.
  ByteString again(1, '\r');
  again.append(line_, line_start_);
  if (!device_.write_console(reinterpret_cast<const std::uint8_t*>(again.data()), again.size())) {
    stop_if_signalled(signals_);
    fail(kErrHardware, Site::console_write);
  }
}

void ConsoleChannel::end_open_line() {
  if (!line_open() || !device_.console_in_foreground()) return;
  static_cast<void>(device_.write_console(reinterpret_cast<const std::uint8_t*>("\r\n"), 2));
  line_.clear();
  line_start_ = 0;
}

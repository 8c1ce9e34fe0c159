#pragma once

// The interfaces through which the programs reach the operating system, one
// role each: the process (with its two smallest parts, the watch on signals
// and the clock, apart), the console, the keyboard, the dialogue's files by
// DOS name, the reading and writing of an open file, and the terminal drawn
// on at a pace. Each user takes the roles it uses; only a program's entry
// holds the Platform that gathers them.
// The POSIX implementation lives in posix_platform.*, and tests use
// fake_platform.*.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "failure/failure.h"

namespace platform {

using Bytes = std::string;

/// A key as the PC keyboard BIOS reports it: a character byte and a scan code.
/// Extended keys (cursor keys, function keys, Alt combinations) have ch 0.
struct BiosKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  friend bool operator==(const BiosKey&, const BiosKey&) = default;
};

/// The outcome of a failed system call, in the terms of DOS (the failure
/// value's vocabulary, see failure/failure.h).
using ::DosError;

using FileHandle = int;

struct OpenResult {
  FileHandle handle = -1;
  DosError error = DosError::none;
  int os_error = 0;  // the system's own number for the refusal, 0 when not known
};

struct IoResult {
  std::size_t count = 0;  // bytes moved, also when the call then failed
  DosError error = DosError::none;
  int os_error = 0;  // the system's own number for the refusal, 0 when not known
};

enum class FileKind { disk, character_device };

/// Result of reading one byte from redirected standard input.
enum : int { kStdinEnd = -1, kStdinInterrupted = -2 };

/// Whether a terminating signal has arrived: all that a loop needs to stop in
/// time.
class SignalWatch {
 public:
  virtual ~SignalWatch() = default;

  /// The number of a terminating signal that has arrived, or 0.
  virtual int pending_signal() const = 0;
};

/// The process's clock.
class Clock {
 public:
  virtual ~Clock() = default;

  /// Milliseconds from some fixed moment, never going back.
  virtual std::uint64_t monotonic_ms() = 0;
};

/// The process: its start and end, the signals it is sent, its clock, and
/// what its standard streams are.
class Process : public SignalWatch, public Clock {
 public:
  /// Sets up what the whole run needs (signal handling, locale, console flags).
  virtual void start_program() = 0;
  /// Whether standard input, and standard output, is the console (a terminal).
  virtual bool stdin_is_console() const = 0;
  virtual bool stdout_is_console() const = 0;
  /// Whether the program was continued after a stop (Ctrl-Z, then fg) in the
  /// terminal's foreground since the last call; the console line being written is
  /// then no longer in view and is drawn again. Clears the note.
  virtual bool take_resumed() = 0;
  /// Ends the process with `status`. From its first step no stop or continue
  /// touches the terminal; the terminal is put back as it was at the start (where
  /// the program still has it, not from the background), last and once. Never
  /// returns.
  [[noreturn]] virtual void exit_program(int status) = 0;
};

/// The console device, and redirected standard output for the error report.
class Console {
 public:
  virtual ~Console() = default;

  /// Opens the console (the controlling terminal, else standard output) and
  /// switches it to raw mode. False when that is refused.
  virtual bool open_console() = 0;
  /// Writes bytes to the console; every byte has reached the device on return.
  /// False when the device refuses the write, or when a terminating signal is
  /// pending and the device takes no more within about 100 ms (nobody reads it).
  /// Also usable after close_console, for the program's last line end.
  virtual bool write_console(const std::uint8_t* data, std::size_t size) = 0;
  virtual void close_console() = 0;
  /// Whether the console is a terminal in whose foreground the program runs: what
  /// it writes there is in the user's view, and the shell's prompt follows it.
  virtual bool console_in_foreground() const = 0;
  /// Writes one character to standard output, unbuffered. Failures are ignored:
  /// this only carries the run-time error report. Gives up as write_console does.
  virtual void write_stdout(std::uint8_t byte) = 0;
};

/// The keyboard, and redirected standard input standing in for it.
class Keyboard {
 public:
  virtual ~Keyboard() = default;

  /// Whether a key is waiting (while standard input is the console). Waits up
  /// to about 20 ms for one before it answers no, so that a polling loop costs
  /// next to nothing.
  virtual bool key_waiting() = 0;
  /// Takes the waiting key. Only called after key_waiting() said yes.
  virtual BiosKey take_key() = 0;
  /// Empties the keyboard buffer, then waits for one key and takes it.
  virtual void flush_and_wait_key() = 0;
  /// One byte of redirected standard input, waiting until it is there;
  /// kStdinEnd when it is exhausted (or unreadable), kStdinInterrupted when a
  /// signal came first.
  virtual int read_stdin_byte() = 0;
};

/// The dialogue's files: by DOS name, in the current directory. Names are DOS
/// names as the dialogue made them (bytes 128 to 167 are code page 437); they
/// are found without regard to the case of a-z.
class DosFiles {
 public:
  virtual ~DosFiles() = default;

  /// The current directory, without a trailing '/'; false when it is gone.
  virtual bool current_directory(Bytes& out) = 0;
  /// Whether an entry of this name exists, of any type. Never fails.
  virtual bool name_exists(const Bytes& name) = 0;
  /// Opens an existing file for reading only.
  virtual OpenResult open_read(const Bytes& name) = 0;
  /// Creates a new file, exclusively, under the name as given (upper case);
  /// already_exists when any entry of that name is there, in any case.
  virtual OpenResult create_exclusive(const Bytes& name) = 0;
};

/// Reading and writing a file that is open, however it was opened.
class FileIo {
 public:
  virtual ~FileIo() = default;

  virtual FileKind file_kind(FileHandle handle) = 0;
  /// Whether a read of this file can keep the program waiting (a pipe, a
  /// terminal, a device), as a read of a disk file never does.
  virtual bool reads_may_wait(FileHandle handle) = 0;
  /// Switches a character device to raw mode.
  virtual DosError set_raw(FileHandle handle) = 0;
  /// Reads up to `size` bytes; count 0 and no error at the end of the file.
  virtual IoResult read(FileHandle handle, std::uint8_t* buffer, std::size_t size) = 0;
  /// The size of a file that can be read at any place (a regular file, for
  /// read_at), or nothing for one read only in order (a pipe, a terminal, a
  /// device).
  virtual std::optional<std::uint64_t> placed_size(FileHandle handle) = 0;
  /// Reads up to `size` bytes from `offset` of such a file, its position left
  /// as it was; count 0 and no error from its end on.
  virtual IoResult read_at(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                           std::size_t size) = 0;
  /// Writes `size` bytes. When the device is full the count is what it took and
  /// the error is disk_full; any other refusal has its own error.
  virtual IoResult write(FileHandle handle, const std::uint8_t* data, std::size_t size) = 0;
  /// Cuts the file at the current position.
  virtual DosError truncate_here(FileHandle handle) = 0;
  virtual DosError seek_end(FileHandle handle) = 0;
  virtual DosError close(FileHandle handle) = 0;
};

/// A terminal's size in character cells; 0 where it does not say.
struct DisplaySize {
  int columns = 0;
  int rows = 0;
};

/// The terminal of standard output as a display drawn on at a pace (an
/// animation played on it).
class Display {
 public:
  virtual ~Display() = default;

  /// Takes the terminal of standard output for drawing: keys typed meanwhile
  /// are not echoed into the picture (Ctrl-C and Ctrl-Z keep their meaning).
  /// Every way out of the program puts it back, and a stop until the
  /// continue. False when it is refused.
  virtual bool take_display() = 0;
  /// The terminal's size.
  virtual DisplaySize display_size() = 0;
  /// Waits `ms` milliseconds, or less when a signal comes.
  virtual void pause_display(std::uint32_t ms) = 0;
  /// Writes every byte to the terminal. False when it refuses them, or when
  /// a terminating signal is pending and it takes no more.
  virtual bool write_display(const std::uint8_t* data, std::size_t size) = 0;
  /// Puts the terminal back as take_display found it.
  virtual void give_back_display() = 0;
};

/// All the roles together, as one system offers them to a program's entry,
/// which hands each part of the program the roles it uses.
class Platform : public Process,
                 public Console,
                 public Keyboard,
                 public DosFiles,
                 public FileIo,
                 public Display {};

}  // namespace platform

#pragma once

// An in-memory platform for tests: scripted keys and standard input, a recorded
// console and standard output, a small directory of files with faults to order,
// and an end of the program that throws instead of leaving the process.

#include <array>
#include <cassert>
#include <cstddef>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform {

/// Thrown by FakePlatform::exit_program in place of ending the process.
struct FakeExit {
  int status;
};

/// Thrown when the program waits for a key that the test never types.
struct FakeStuck : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct FakeFile {
  Bytes data;
  bool directory = false;
  bool device = false;
  /// Faults: opening it fails; reading fails once `read_fails_after` bytes are read;
  /// the disk takes at most `capacity` bytes; a write fails outright.
  DosError open_error = DosError::none;
  std::size_t read_fails_after = std::numeric_limits<std::size_t>::max();
  DosError read_error = DosError::io_error;
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  DosError write_error = DosError::none;
  DosError close_error = DosError::none;
  DosError raw_error = DosError::none;
  /// Bytes handed out per read, to imitate a pipe or a device that delivers little.
  std::size_t read_chunk = std::numeric_limits<std::size_t>::max();
  /// A pipe: not a device, but its reads may keep the program waiting.
  bool pipe = false;
};

/// The calls of FakePlatform that a countdown can fail.
enum class FakeCall {
  open_read,
  create,
  read,
  write,
  truncate,
  seek,
  close,
  console_open,
  console_write,
  kinds  // the number of kinds
};

class FakePlatform final : public Platform {
 public:
  // --- What the test sets up ---
  /// A fault countdown: the `nth` call (from 1) of `kind` fails with `error`
  /// (a refused console open or write, whatever the error), and with
  /// `repeat` every call after it too, as a device that stays broken. 0: no
  /// fault.
  struct Countdown {
    FakeCall kind = FakeCall::read;
    std::size_t nth = 0;
    DosError error = DosError::io_error;
    bool repeat = false;
  } countdown;
  bool stdin_console = true;
  bool stdout_console = true;
  std::deque<BiosKey> keys;         // typed at the console
  std::deque<int> stdin_bytes;      // redirected standard input
  std::map<Bytes, FakeFile> files;  // the current directory, by name on disk
  Bytes directory = "/work/fake";
  bool directory_gone = false;
  bool console_refuses_open = false;
  std::size_t console_fails_after = std::numeric_limits<std::size_t>::max();
  DosError create_error = DosError::none;
  bool create_as_device = false;  // the output turns out to be a character device
  /// How many bytes the disk takes into a file the program creates.
  std::size_t new_file_capacity = std::numeric_limits<std::size_t>::max();
  /// Called just before the output file is created (to make an entry appear).
  std::function<void()> before_create;
  /// A signal that arrives once this many key polls have been made (0: never).
  int signal_number = 0;
  std::size_t signal_after_polls = 0;
  /// The program is stopped and continued (Ctrl-Z, fg) once this many key polls
  /// have been made (0: never).
  std::size_t resume_after_polls = 0;
  /// The console is a terminal in the foreground (a redirected standard output
  /// when not).
  bool console_terminal = false;

  /// The terminal that --play draws on.
  DisplaySize display = {80, 30};
  bool display_refused = false;

  // --- What the test reads back ---
  Bytes display_text;  // every byte drawn on the display
  bool display_taken = false;
  std::uint64_t paused_ms = 0;
  Bytes console;      // every byte written to the console
  Bytes stdout_text;  // every byte written to standard output
  bool console_open_now = false;
  int waits_for_key = 0;  // flush_and_wait_key calls
  std::size_t polls = 0;
  std::uint64_t clock_ms = 0;
  std::uint64_t clock_step_ms = 1000;
  std::vector<std::size_t> console_at_read;  // console.size() at every file read
  std::size_t truncations = 0;               // truncate_here calls
  std::size_t cuts_made = 0;  // the calls that had anything to cut (see truncate_here)
  std::size_t write_calls = 0;
  std::size_t open_handles() const { return handles_.size(); }
  /// The calls made so far, of each kind.
  std::size_t calls(FakeCall kind) const { return calls_[static_cast<std::size_t>(kind)]; }
  /// Whether the countdown's call has been made (and so failed).
  bool countdown_met() const {
    return countdown.nth != 0 && calls(countdown.kind) >= countdown.nth;
  }

  /// A handle open on the file `name` of `files`, for a fake of another role
  /// that opens files its own way; `created` as by create_exclusive.
  FileHandle open_handle(const Bytes& name, bool created);
  /// Standard output (handle 1) open on the device `name` of `files`, for a
  /// command line that writes to '-'.
  void open_standard_output(const Bytes& name) {
    files[name].device = true;
    handles_[1] = {name, &files[name], 0, false};
  }
  /// Whether `handle` is open.
  bool is_open(FileHandle handle) const { return handles_.count(handle) != 0; }

  /// Adds a file of the current directory.
  FakeFile& add_file(const Bytes& name, Bytes data = {});
  /// The contents of a file, or throws when it does not exist.
  const Bytes& contents(const Bytes& name) const;
  bool has_file(const Bytes& name) const { return files.count(name) != 0; }
  /// Types the bytes of `text` as ordinary keys.
  void type(const Bytes& text);

  // --- Platform ---
  void start_program() override {}
  bool stdin_is_console() const override { return stdin_console; }
  bool stdout_is_console() const override { return stdout_console; }
  int pending_signal() const override;
  bool take_resumed() override;
  /// Each look at the clock moves it on by clock_step_ms (a second unless the
  /// test says otherwise, so that held-back output is always due).
  std::uint64_t monotonic_ms() override { return clock_ms += clock_step_ms; }
  [[noreturn]] void exit_program(int status) override;
  bool open_console() override;
  bool write_console(const std::uint8_t* data, std::size_t size) override;
  void close_console() override { console_open_now = false; }
  bool console_in_foreground() const override { return console_terminal; }
  bool key_waiting() override;
  BiosKey take_key() override;
  void flush_and_wait_key() override;
  int read_stdin_byte() override;
  void write_stdout(std::uint8_t byte) override { stdout_text += static_cast<char>(byte); }
  bool take_display() override { return display_taken = !display_refused; }
  DisplaySize display_size() override { return display; }
  /// A pause moves the clock on and counts as a poll (for signal_after_polls).
  void pause_display(std::uint32_t ms) override {
    clock_ms += ms;
    paused_ms += ms;
    ++polls;
  }
  bool write_display(const std::uint8_t* data, std::size_t size) override {
    display_text.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  void give_back_display() override { display_taken = false; }
  bool current_directory(Bytes& out) override;
  bool name_exists(const Bytes& name) override;
  OpenResult open_read(const Bytes& name) override;
  OpenResult create_exclusive(const Bytes& name) override;
  FileKind file_kind(FileHandle handle) override;
  bool reads_may_wait(FileHandle handle) override;
  DosError set_raw(FileHandle handle) override;
  IoResult read(FileHandle handle, std::uint8_t* buffer, std::size_t size) override;
  /// A file that is neither a device nor a pipe; its reads at a place fail as
  /// its reads in order do (read_fails_after, the countdown's read).
  std::optional<std::uint64_t> placed_size(FileHandle handle) override;
  IoResult read_at(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                   std::size_t size) override;
  IoResult write(FileHandle handle, const std::uint8_t* data, std::size_t size) override;
  /// As the real platform: a file created by this run and not yet written to
  /// is left alone while it is empty.
  DosError truncate_here(FileHandle handle) override;
  DosError seek_end(FileHandle handle) override;
  DosError close(FileHandle handle) override;

 private:
  struct Open {
    Bytes name;
    /// The entry of `files` it is open on, found once at the open: an entry is
    /// never taken out of `files` while a handle is open on it (as a system
    /// keeps an open file), so the reads and writes need no look-up by name.
    FakeFile* file = nullptr;
    std::size_t position = 0;
    bool created_unwritten = false;
  };
  const Bytes* find(const Bytes& name) const;
  Open& handle(FileHandle h);
  /// The file a handle is open on; checks, where assertions are on, that it is
  /// still the entry of its name.
  FakeFile& file_of(const Open& o) const {
    assert(files.count(o.name) != 0 && &files.at(o.name) == o.file);
    return *o.file;
  }
  /// Counts a call of `kind`; true when the countdown fails this one.
  bool fails_now(FakeCall kind);

  std::array<std::size_t, static_cast<std::size_t>(FakeCall::kinds)> calls_{};

  std::map<FileHandle, Open> handles_;
  FileHandle next_handle_ = 5;
  std::size_t idle_polls_ = 0;
};

}  // namespace platform

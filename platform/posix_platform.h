#pragma once

#include <map>
#include <optional>
#include <set>

#include "platform/files_posix.h"
#include "platform/platform.h"

namespace platform {

/// The platform on Linux and other POSIX systems: the controlling terminal as the
/// console (standard output when there is none), keys decoded from what the
/// terminal sends, files of the current directory found without regard to case.
class PosixPlatform final : public Platform {
 public:
  PosixPlatform();

  void start_program() override;
  bool stdin_is_console() const override { return stdin_tty_; }
  bool stdout_is_console() const override { return stdout_tty_; }
  int pending_signal() const override;
  bool take_resumed() override;
  std::uint64_t monotonic_ms() override;
  [[noreturn]] void exit_program(int status) override;

  bool open_console() override;
  bool write_console(const std::uint8_t* data, std::size_t size) override;
  void close_console() override;
  bool console_in_foreground() const override;

  bool key_waiting() override;
  BiosKey take_key() override;
  void flush_and_wait_key() override;

  int read_stdin_byte() override;
  void write_stdout(std::uint8_t byte) override;

  bool current_directory(Bytes& out) override { return files_.current_directory(out); }
  bool name_exists(const Bytes& name) override;
  OpenResult open_read(const Bytes& name) override;
  OpenResult create_exclusive(const Bytes& name) override;
  FileKind file_kind(FileHandle handle) override { return PosixFiles::file_kind(handle); }
  bool reads_may_wait(FileHandle handle) override;
  DosError set_raw(FileHandle handle) override;
  IoResult read(FileHandle handle, std::uint8_t* buffer, std::size_t size) override;
  std::optional<std::uint64_t> placed_size(FileHandle handle) override {
    return PosixFiles::placed_size(handle);
  }
  IoResult read_at(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                   std::size_t size) override {
    return PosixFiles::read_at(handle, offset, buffer, size);
  }
  IoResult write(FileHandle handle, const std::uint8_t* data, std::size_t size) override;
  /// Cuts the file at the current position; on a file that this run created and
  /// has not written to, which is still empty, there is nothing to cut.
  DosError truncate_here(FileHandle handle) override;
  DosError seek_end(FileHandle handle) override;
  DosError close(FileHandle handle) override;

  bool take_display() override;
  DisplaySize display_size() override;
  void pause_display(std::uint32_t ms) override;
  bool write_display(const std::uint8_t* data, std::size_t size) override;
  void give_back_display() override;

 private:
  /// Reads and decodes one key press; false when none came within `wait_ms`.
  bool read_key(int wait_ms);

  bool utf8_ = false;
  bool stdin_tty_ = false;
  bool stdout_tty_ = false;
  int stdout_fd_ = 1;  // standard output, non-blocking where it can be
  int console_fd_ = -1;
  // The display's own descriptor of standard output's terminal: the command
  // line closes standard output when its conversion unwinds, before the
  // display is given back. Kept open to the end, where it is put back last.
  int display_fd_ = -1;
  bool console_is_tty_ = false;
  std::optional<BiosKey> waiting_key_;
  std::size_t cooked_bytes_ = 0;  // keys typed before the terminal was raw, still unread
  /// What an open file is, looked at once: a disk file or not, and how far a
  /// disk file's reads have come to the size it had then.
  struct OpenFile {
    bool regular = false;
    std::uint64_t size = 0;  // a disk file's size when it was looked at
    std::uint64_t got = 0;   // the bytes read since
    bool ended = false;      // the last read was short and reached the size
  };
  OpenFile& open_file(FileHandle handle);
  std::map<FileHandle, OpenFile> open_files_;
  std::set<FileHandle> unwritten_;  // files this run created that have seen no write
  PosixFiles files_;
};

}  // namespace platform

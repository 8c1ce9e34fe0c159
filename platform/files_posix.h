#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace platform {

/// The current directory's files, found by DOS names: bytes 128 to 167 of a name
/// stand for their code page 437 glyph (in UTF-8 on disk when the locale is
/// UTF-8), and letters match without regard to their case.
class PosixFiles {
 public:
  explicit PosixFiles(bool utf8_names) : utf8_names_(utf8_names) {}

  /// The name as it is written on disk.
  std::string disk_name(const Bytes& dos_name) const;
  /// The entry of the current directory that the name finds: an exact match, else
  /// the first in byte order of those equal but for the case of a-z. `error` says
  /// why none was found (file_not_found, or path_not_found when the directory is gone).
  std::optional<std::string> find(const Bytes& dos_name, DosError& error) const;

  bool current_directory(Bytes& out) const;
  /// Opens an existing file for reading. A FIFO's open waits for a writer, as
  /// cat's does, and ends with `interrupted` within about 100 ms of a terminating
  /// signal.
  OpenResult open_read(const Bytes& name) const;
  OpenResult create_exclusive(const Bytes& name) const;
  static FileKind file_kind(FileHandle handle);
  /// Whether the handle is a regular file of no bytes.
  static bool is_empty(FileHandle handle);
  static IoResult read(FileHandle handle, std::uint8_t* buffer, std::size_t size);
  /// The size of the handle's file when it is a regular file (not a pipe,
  /// terminal or device), else nothing.
  static std::optional<std::uint64_t> placed_size(FileHandle handle);
  static IoResult read_at(FileHandle handle, std::uint64_t offset, std::uint8_t* buffer,
                          std::size_t size);
  static IoResult write(FileHandle handle, const std::uint8_t* data, std::size_t size);
  static DosError truncate_here(FileHandle handle);
  static DosError seek_end(FileHandle handle);
  static DosError close(FileHandle handle);

 private:
  bool utf8_names_;
};

}  // namespace platform

#pragma once

// The names of files on a CBM disk as a Linux user meets them: typed in
// ASCII or UTF-8 and matched against the PETSCII bytes of the directory with
// the drive's wildcards, shown in messages, and made into file names.

#include <bitset>
#include <optional>
#include <vector>

#include "chars/byte_string.h"

namespace cbm_disk {

/// A file name pattern as the user typed it. A letter matches the PETSCII
/// letter in either case (65-90, 97-122, 193-218), another ASCII character
/// its own byte, a character beyond ASCII every byte that shows it in one of
/// the two CBM sets; `*` matches any run of bytes, `?` any one byte; `\` takes
/// the next character literally, and `\xHH` is the byte HH exactly.
class CbmNamePattern {
 public:
  /// The pattern of `typed`, or nothing with `error` set ("\x4 is not two hex
  /// digits", "is not valid UTF-8").
  static std::optional<CbmNamePattern> parse(ByteView typed, ByteString& error);

  /// Whether `name` (the name up to its padding) matches the whole pattern.
  bool matches(ByteView name) const;
  /// Whether the pattern holds a wildcard.
  bool has_wildcard() const { return wildcard_; }

 private:
  struct Element {
    enum class Kind { any_run, any_one, one_of } kind = Kind::one_of;
    std::bitset<256> bytes;
  };
  std::vector<Element> elements_;
  bool wildcard_ = false;
};

/// A CBM name for a message: UTF-8 as the graphics set (the drive's listing)
/// shows it, control codes as \xHH.
ByteString shown_cbm_name(ByteView name);

/// A Linux file name made from a CBM name as the text set reads it: the
/// unshifted letters small, the shifted ones capitals, digits, space and ASCII
/// punctuation as they are; `/`, control codes, graphics and any other byte
/// become `_`, as do a leading `.` or `-`; trailing spaces go. Never empty.
ByteString linux_file_name(ByteView name);

}  // namespace cbm_disk

#pragma once

// SAUCE, the record that ANSI editors append to a screen: 128 bytes at the very
// end of the file, starting "SAUCE00", perhaps preceded by a block of comment
// lines ("COMNT" and 64 bytes for each line) and, before both, the Ctrl-Z that
// ends the text for DOS. The standard lays a file out in four parts, the text,
// the Ctrl-Z, the comment block (the one part that may be missing) and the
// record: so a record is one only after its Ctrl-Z. That is also what lets a
// stream pass its bytes on as they come, holding back only those from a Ctrl-Z
// on. Only the fields a screen's drawing needs are read.

#include <cstdint>
#include <optional>

#include "chars/byte_string.h"

namespace ansi {

struct Sauce {
  /// The width in characters the screen was drawn for; 0 when the record gives none.
  int width = 0;
  /// The blink attribute means a bright background (the "iCE colours" of the
  /// art scene) instead of blinking text.
  bool ice_colours = false;
};

/// The longest tail a SAUCE record makes: the Ctrl-Z, a comment block of the
/// most lines a record counts, and the record.
inline constexpr std::size_t kMaxSauceTail = 1 + 5 + 64 * 255 + 128;

/// The SAUCE record at the end of some bytes and the bytes it takes there (the
/// Ctrl-Z, the comment block and the record).
struct SauceTail {
  std::size_t bytes = 0;
  Sauce sauce;
};

/// The SAUCE tail that `bytes` (the end of a file) end in, if they end in one:
/// a record, perhaps the comment block it counts, and the Ctrl-Z before them.
std::optional<SauceTail> find_sauce_tail(ByteView bytes);

/// A screen file cut into its text and its SAUCE record.
struct ScreenFile {
  /// The bytes of the screen: up to the first Ctrl-Z (26), and never into the
  /// comment block or the record.
  ByteView text;
  std::optional<Sauce> sauce;
};

/// Finds the SAUCE record of `file` and the text before it. A file without one
/// is all text up to its first Ctrl-Z.
ScreenFile split_screen_file(ByteView file);

/// A file's bytes as they come, with the SAUCE tail at its end left out: only
/// the bytes from a Ctrl-Z among the last kMaxSauceTail are held back.
class SauceTailCut {
 public:
  /// Takes the next bytes; returns those, with any held before, that cannot be
  /// part of the tail, valid until the next call.
  ByteView take(ByteView bytes);
  /// After the last byte: the bytes held that are not the tail.
  ByteView finish();
  /// The record, once finish has found one.
  const std::optional<Sauce>& sauce() const { return sauce_; }

 private:
  ByteString held_;
  ByteString out_;
  std::optional<Sauce> sauce_;
};

}  // namespace ansi

#pragma once

// Turns what a terminal sends for a key press into the key the PC keyboard BIOS
// would report for it. Pure: it reads bytes from a source that can wait for
// them, so it is tested with scripted bytes and no terminal.

#include <cstdint>
#include <optional>

#include "platform/platform.h"

namespace platform {

/// How long a byte after ESC may take to count as part of the same press: a
/// lone ESC is told from the start of a sequence or an Alt combination by it.
inline constexpr int kEscDelayMs = 50;
/// How long each further byte of a started sequence or UTF-8 character may take,
/// so that one torn by a slow link is still read whole.
inline constexpr int kSequenceDelayMs = 500;

/// What TimedByteSource::next returns when it has no byte.
inline constexpr int kNoByte = -1;      // none came in time
inline constexpr int kEndOfInput = -2;  // end of input, or a read error

/// Source of terminal bytes.
class TimedByteSource {
 public:
  virtual ~TimedByteSource() = default;
  /// The next byte (0 to 255), waiting at most `timeout_ms` for it; kNoByte when
  /// none came in time, kEndOfInput at the end of input or on an error.
  virtual int next(int timeout_ms) = 0;
};

/// Decodes one key press that began with the byte `first` (already read from
/// `src`), reading the rest of it from `src`. `utf8` tells whether the terminal
/// sends UTF-8 (bytes from 128 up then form characters) or single bytes.
/// Returns the key as the BIOS gives it: a character byte, or character 0 and
/// the PC scan code for a cursor, function or Alt key. Returns std::nullopt when
/// the press gives no key: a sequence not understood, torn or overlong, a
/// combination the PC does not have, a character outside code page 437. Such a
/// press is used up whole; when a byte that cannot belong to it breaks it off,
/// that byte begins the next press, which is decoded and returned instead.
std::optional<BiosKey> decode_key(std::uint8_t first, TimedByteSource& src, bool utf8);

}  // namespace platform

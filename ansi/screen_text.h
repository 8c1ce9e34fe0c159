#pragma once

// The characters of a PC screen file, decoded from its bytes: code page 437 (the
// PC's own) or UTF-8. The console acts on a few control characters and shows
// the rest of the control range as the glyphs of code page 437 (☺ for 1, ♥ for
// 3, → for 26 ...), as the PC's screen does.

#include <cstddef>
#include <optional>
#include <string>

#include "chars/byte_string.h"

namespace ansi {

/// The control characters the PC console acts on (the bell only sounds); every
/// other character of the control range is a glyph.
inline constexpr char32_t kBell = 7;
inline constexpr char32_t kBackspace = 8;
inline constexpr char32_t kTab = 9;
inline constexpr char32_t kLineFeed = 10;
inline constexpr char32_t kCarriageReturn = 13;
inline constexpr char32_t kEscape = 27;

/// The glyph of code page 437 for control byte `b` (0 to 31), as the PC's screen
/// shows it: a space for 0, ☺ for 1 ... ▼ for 31.
char32_t cp437_control_glyph(std::uint8_t b);

/// The characters of code page 437 text: the six controls above as they are,
/// every other byte its glyph.
std::u32string decode_cp437_screen(ByteView bytes);

/// Where UTF-8 text is not well formed.
struct Utf8Error {
  std::size_t line;    ///< from 1, by line feeds
  std::size_t column;  ///< in characters from 1
};

/// The characters of UTF-8 text, with the controls treated as in code page 437
/// text and the C1 controls (U+0080 to U+009F) left out; a byte-order mark at
/// the start is skipped. Sets `error` and returns what came before it when a
/// byte starts no well-formed character.
std::u32string decode_utf8_screen(ByteView bytes, std::optional<Utf8Error>& error);

}  // namespace ansi

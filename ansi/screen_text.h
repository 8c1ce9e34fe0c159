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

/// What says that text read as code page 437 is UTF-8.
enum class Utf8Hint {
  none,
  byte_order_mark,  ///< it starts with UTF-8's byte-order mark
  well_formed,      ///< it is well-formed UTF-8 with characters beyond ASCII
};

/// The characters of a screen's text as its bytes come, in pieces cut anywhere,
/// as decode_cp437_screen and decode_utf8_screen decode it whole.
class ScreenTextDecoder {
 public:
  explicit ScreenTextDecoder(bool utf8) : utf8_(utf8) {}

  /// Appends the characters of the next bytes to `out`; a UTF-8 character cut
  /// at the end is finished by the next call. Returns false once a byte starts
  /// no well-formed character (error() says where); nothing more is decoded.
  bool decode(ByteView bytes, std::u32string& out);
  /// After the last byte: false (error() set) when the text ends inside a
  /// UTF-8 character.
  bool finish();
  const std::optional<Utf8Error>& error() const { return error_; }
  /// For code page 437 text, once it is finished: whether it looks like UTF-8.
  Utf8Hint hint() const;

 private:
  void decode_utf8_text(ByteView bytes, std::u32string& out);
  void check_utf8(ByteView bytes);

  bool utf8_;
  // The start of a UTF-8 character that the next bytes finish.
  ByteString pending_;
  bool at_start_ = true;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
  std::optional<Utf8Error> error_;
  // Code page 437 text read as UTF-8 on the side, for the hint.
  ByteString head_;
  bool beyond_ascii_ = false;
  bool not_utf8_ = false;
};

}  // namespace ansi

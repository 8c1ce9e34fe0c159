#include "ansi/screen_text.h"

#include <array>

#include "chars/cp437.h"

namespace ansi {
namespace {

constexpr std::array<char32_t, 32> kControlGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

constexpr char32_t kByteOrderMark = 0xFEFF;

bool console_acts_on(char32_t c) {
  return c == kBell || c == kBackspace || c == kTab || c == kLineFeed || c == kCarriageReturn ||
         c == kEscape;
}

// One character of the control range as the console takes it.
char32_t control(char32_t c) {
  return console_acts_on(c) ? c : kControlGlyphs[c];
}

}  // namespace

char32_t cp437_control_glyph(std::uint8_t b) {
  return b < 32 ? kControlGlyphs[b] : 0;
}

std::u32string decode_cp437_screen(ByteView bytes) {
  std::u32string out;
  out.reserve(bytes.size());
  for (const char c : bytes) {
    const std::uint8_t b = to_byte(c);
    out.push_back(b < 32 ? control(b) : cp437_code_point(b));
  }
  return out;
}

std::u32string decode_utf8_screen(ByteView bytes, std::optional<Utf8Error>& error) {
  std::u32string out;
  out.reserve(bytes.size());
  std::size_t line = 1;
  std::size_t column = 1;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Char ch = decode_utf8(bytes.substr(pos));
    if (ch.code_point == 0 && bytes[pos] != '\0') {
      error = Utf8Error{line, column};
      return out;
    }
    pos += ch.length;
    const char32_t c = ch.code_point;
    if (c == kByteOrderMark && out.empty() && pos == ch.length) continue;
    if (c < 32) {
      out.push_back(control(c));
    } else if (c == 0x7F) {
      out.push_back(cp437_code_point(0x7F));
    } else if (c < 0x80 || c > 0x9F) {
      out.push_back(c);
    }
    if (c == kLineFeed) {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return out;
}

}  // namespace ansi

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
  ScreenTextDecoder decoder(true);
  std::u32string out;
  out.reserve(bytes.size());
  if (decoder.decode(bytes, out)) decoder.finish();
  error = decoder.error();
  return out;
}

namespace {

constexpr ByteView kByteOrderMarkBytes = "\xEF\xBB\xBF";

// The bytes of the UTF-8 character that `lead` starts (1 for a byte that
// starts none: decode_utf8 then says so).
std::size_t utf8_length(std::uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// How many bytes at the end of `bytes` start a character that may yet be
// finished: a lead byte and only continuation bytes after it, fewer than it
// asks for.
std::size_t unfinished_tail(ByteView bytes) {
  const std::size_t n = bytes.size();
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    const std::uint8_t b = to_byte(bytes[n - back]);
    if (b >= 0x80 && b <= 0xBF) continue;
    return utf8_length(b) > back ? back : 0;
  }
  return 0;
}

}  // namespace

bool ScreenTextDecoder::decode(ByteView bytes, std::u32string& out) {
  if (error_) return false;
  if (!utf8_) {
    if (head_.size() < kByteOrderMarkBytes.size()) {
      head_.append(bytes.substr(0, kByteOrderMarkBytes.size() - head_.size()));
    }
    for (const char c : bytes) {
      const std::uint8_t b = to_byte(c);
      out.push_back(b < 32 ? control(b) : cp437_code_point(b));
    }
    if (!not_utf8_) check_utf8(bytes);
    return true;
  }
  decode_utf8_text(bytes, out);
  return !error_;
}

// Reads `bytes` after those pending as UTF-8, keeping a character cut at the
// end for the next piece.
void ScreenTextDecoder::decode_utf8_text(ByteView bytes, std::u32string& out) {
  ByteString joined;
  if (!pending_.empty()) {
    joined = pending_ + ByteString(bytes);
    bytes = joined;
  }
  const std::size_t whole = bytes.size() - unfinished_tail(bytes);
  std::size_t pos = 0;
  while (pos < whole) {
    const Utf8Char ch = decode_utf8(bytes.substr(pos, whole - pos));
    if (ch.code_point == 0 && bytes[pos] != '\0') {
      error_ = Utf8Error{line_, column_};
      return;
    }
    pos += ch.length;
    const char32_t c = ch.code_point;
    const bool first = at_start_;
    at_start_ = false;
    if (c == kByteOrderMark && first) continue;
    if (c < 32) {
      out.push_back(control(c));
    } else if (c == 0x7F) {
      out.push_back(cp437_code_point(0x7F));
    } else if (c < 0x80 || c > 0x9F) {
      out.push_back(c);
    }
    if (c == kLineFeed) {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
  }
  pending_.assign(bytes.substr(whole));
}

// Whether code page 437 text would be well-formed UTF-8 too.
void ScreenTextDecoder::check_utf8(ByteView bytes) {
  ByteString joined;
  if (!pending_.empty()) {
    joined = pending_ + ByteString(bytes);
    bytes = joined;
  }
  const std::size_t whole = bytes.size() - unfinished_tail(bytes);
  for (std::size_t i = 0; i < whole;) {
    if (to_byte(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = decode_utf8(bytes.substr(i, whole - i));
    if (c.code_point == 0) {
      not_utf8_ = true;
      pending_.clear();
      return;
    }
    beyond_ascii_ = true;
    i += c.length;
  }
  pending_.assign(bytes.substr(whole));
}

bool ScreenTextDecoder::finish() {
  if (pending_.empty()) return !error_;
  if (utf8_ && !error_) error_ = Utf8Error{line_, column_};
  if (!utf8_) not_utf8_ = true;
  pending_.clear();
  return !error_;
}

Utf8Hint ScreenTextDecoder::hint() const {
  if (head_ == kByteOrderMarkBytes) return Utf8Hint::byte_order_mark;
  return beyond_ascii_ && !not_utf8_ ? Utf8Hint::well_formed : Utf8Hint::none;
}

}  // namespace ansi

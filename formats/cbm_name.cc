#include "formats/cbm_name.h"

#include "chars/cbm_charsets.h"

namespace cbm_disk {

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The next UTF-8 character of `text` from `at`, or nothing when it is not one.
std::optional<char32_t> next_utf8(ByteView text, std::size_t& at) {
  const std::uint8_t lead = to_byte(text[at]);
  int more = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (at + static_cast<std::size_t>(more) >= text.size()) return std::nullopt;
  for (int i = 1; i <= more; ++i) {
    const std::uint8_t b = to_byte(text[at + static_cast<std::size_t>(i)]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3F);
  }
  const char32_t least[] = {0, 0x80, 0x800, 0x10000};
  if (c < least[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  at += static_cast<std::size_t>(more) + 1;
  return c;
}

void append_utf8(ByteString& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

std::optional<CbmNamePattern> CbmNamePattern::parse(ByteView typed, ByteString& error) {
  CbmNamePattern pattern;
  std::size_t at = 0;
  while (at < typed.size()) {
    Element element;
    const char c = typed[at];
    if (c == '*' || c == '?') {
      element.kind = c == '*' ? Element::Kind::any_run : Element::Kind::any_one;
      pattern.wildcard_ = true;
      ++at;
    } else if (c == '\\' && at + 1 < typed.size() && typed[at + 1] == 'x') {
      const int high = at + 2 < typed.size() ? hex_digit(typed[at + 2]) : -1;
      const int low = at + 3 < typed.size() ? hex_digit(typed[at + 3]) : -1;
      if (high < 0 || low < 0) {
        error = "\\x in a file name must be followed by two hex digits";
        return std::nullopt;
      }
      element.bytes.set((static_cast<std::size_t>(high) << 4) | static_cast<std::size_t>(low));
      at += 4;
    } else {
      if (c == '\\' && at + 1 < typed.size()) ++at;
      const std::optional<char32_t> ch = next_utf8(typed, at);
      if (!ch) {
        error = "the file name is not valid UTF-8";
        return std::nullopt;
      }
      const char32_t u = *ch;
      if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
        const std::size_t letter = (u | 0x20) - 'a';
        element.bytes.set(0x41 + letter).set(0x61 + letter).set(0xC1 + letter);
      } else if (u < 0x80) {
        element.bytes.set(u);
      } else {
        for (unsigned k = 0; k < 256; ++k) {
          const auto b = static_cast<std::uint8_t>(k);
          if (cbm_unicode(b, CbmCharset::text) == u || cbm_unicode(b, CbmCharset::graphics) == u) {
            element.bytes.set(k);
          }
        }
      }
    }
    pattern.elements_.push_back(element);
  }
  return pattern;
}

bool CbmNamePattern::matches(ByteView name) const {
  // The usual glob walk: on a mismatch go back to the last `*` and let it take
  // one more byte. Names are 16 bytes, so this is short whatever the pattern.
  std::size_t p = 0;
  std::size_t n = 0;
  std::size_t star = elements_.size();
  std::size_t star_n = 0;
  while (n < name.size()) {
    if (p < elements_.size() && elements_[p].kind == Element::Kind::any_run) {
      star = p++;
      star_n = n;
    } else if (p < elements_.size() && (elements_[p].kind == Element::Kind::any_one ||
                                        elements_[p].bytes.test(to_byte(name[n])))) {
      ++p;
      ++n;
    } else if (star != elements_.size()) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < elements_.size() && elements_[p].kind == Element::Kind::any_run) ++p;
  return p == elements_.size();
}

ByteString shown_cbm_name(ByteView name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  ByteString out;
  for (const char c : name) {
    const std::uint8_t b = to_byte(c);
    if (is_cbm_control_code(b)) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      append_utf8(out, cbm_unicode(b, CbmCharset::graphics));
    }
  }
  return out;
}

ByteString linux_file_name(ByteView name) {
  ByteString out;
  for (const char c : name) {
    const std::uint8_t b = to_byte(c);
    if (b >= 0x41 && b <= 0x5A) {
      out += static_cast<char>(b + 0x20);
    } else if ((b >= 0x61 && b <= 0x7A) || (b >= 0xC1 && b <= 0xDA)) {
      out += static_cast<char>('A' + (b & 0x1F) - 1);
    } else if ((b >= 0x20 && b <= 0x40 && b != '/') || b == '[' || b == ']') {
      out += c;
    } else {
      out += '_';
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  if (out.empty()) return "_";
  if (out[0] == '.' || out[0] == '-') out[0] = '_';
  return out;
}

}  // namespace cbm_disk

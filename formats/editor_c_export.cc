#include "formats/editor_c_export.h"

#include <cctype>
#include <charconv>

namespace cbm_formats {
namespace {

constexpr ByteView kFrameStart = "unsigned char frame";
constexpr ByteView kMeta = "META:";
constexpr std::size_t kHeaderValues = 2;  // border, background

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text from `at` on without blanks and comments before it; `cut` set when
// a comment is still open at the end.
std::size_t skip_blanks(ByteView text, std::size_t at, bool& cut) {
  cut = false;
  while (at < text.size()) {
    if (is_space(text[at])) {
      ++at;
    } else if (text.substr(at, 2) == "//") {
      const std::size_t end = text.find('\n', at);
      if (end == ByteView::npos) {
        cut = true;
        return text.size();
      }
      at = end + 1;
    } else if (text.substr(at, 2) == "/*") {
      const std::size_t end = text.find("*/", at + 2);
      if (end == ByteView::npos) {
        cut = true;
        return text.size();
      }
      at = end + 2;
    } else {
      break;
    }
  }
  return at;
}

struct Meta {
  int width = 40;
  int height = 25;
  CbmCharset charset = CbmCharset::graphics;
};

// The words of `line`, split at blanks.
std::vector<ByteView> words_of(ByteView line) {
  std::vector<ByteView> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && is_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !is_space(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

bool number_of(ByteView word, int low, int high, int& n) {
  const auto [end, fault] = std::from_chars(word.data(), word.data() + word.size(), n);
  return fault == std::errc() && end == word.data() + word.size() && n >= low && n <= high;
}

// The comment "// META: W H MACHINE SET", where there is one.
Meta meta_of(ByteView text) {
  Meta meta;
  const std::size_t at = text.rfind(kMeta);
  if (at == ByteView::npos) return meta;
  ByteView line = text.substr(at + kMeta.size());
  line = line.substr(0, line.find('\n'));
  const std::vector<ByteView> words = words_of(line);
  int width = 0;
  int height = 0;
  if (words.size() >= 2 && number_of(words[0], 1, kMaxArtWidth, width) &&
      number_of(words[1], 1, kMaxArtHeight, height)) {
    meta.width = width;
    meta.height = height;
  }
  if (words.size() >= 4 && words[3].find("lower") != ByteView::npos)
    meta.charset = CbmCharset::text;
  return meta;
}

}  // namespace

bool may_be_c_export(ByteView start, bool complete, bool& undecided) {
  bool cut = false;
  const std::size_t at = skip_blanks(start, 0, cut);
  const ByteView rest = start.substr(at);
  undecided =
      !complete &&
      (cut || (rest.size() < kFrameStart.size() && kFrameStart.substr(0, rest.size()) == rest));
  return rest.starts_with(kFrameStart);
}

bool read_c_export(ByteView text, std::vector<ScreenArt>& frames, std::string& error) {
  frames.clear();
  const Meta meta = meta_of(text);
  const std::size_t wanted = kHeaderValues + 2 * static_cast<std::size_t>(meta.width) *
                                                 static_cast<std::size_t>(meta.height);
  bool cut = false;
  std::size_t at = skip_blanks(text, 0, cut);
  while (at < text.size() && text.substr(at).starts_with(kFrameStart)) {
    const std::size_t name_start = at + kFrameStart.size() - 5;  // "frame..."
    const std::size_t open = text.find('{', at);
    const std::size_t bracket = text.find("[]", at);
    if (open == ByteView::npos || bracket == ByteView::npos || bracket > open) {
      error = "is not a C export of a screen: an array without '[]={'";
      return false;
    }
    const std::string name(text.substr(name_start, bracket - name_start));
    std::vector<unsigned> values;
    at = open + 1;
    for (;;) {
      at = skip_blanks(text, at, cut);
      if (at >= text.size()) {
        error = name + " ends before its '};' (the file is cut off)";
        return false;
      }
      if (text[at] == '}') break;
      if (!std::isdigit(static_cast<unsigned char>(text[at]))) {
        error = name + " holds '" + std::string(1, text[at]) + "' where a number should be";
        return false;
      }
      unsigned value = 0;
      const bool hex = text.substr(at, 2) == "0x" || text.substr(at, 2) == "0X";
      if (hex) at += 2;
      const std::size_t digits = at;
      while (at < text.size() && std::isxdigit(static_cast<unsigned char>(text[at])) &&
             (hex || std::isdigit(static_cast<unsigned char>(text[at])))) {
        value = value * (hex ? 16 : 10) +
                static_cast<unsigned>(
                    std::isdigit(static_cast<unsigned char>(text[at]))
                        ? text[at] - '0'
                        : (std::tolower(static_cast<unsigned char>(text[at])) - 'a' + 10));
        if (value > 255) {
          error = name + " holds a number above 255";
          return false;
        }
        ++at;
      }
      if (at == digits) {
        error = name + " holds '0x' without digits";
        return false;
      }
      if (values.size() == wanted) {
        error = name + " holds more than the " + std::to_string(wanted) +
                " numbers of its screen (border, background, " + std::to_string(wanted / 2 - 1) +
                " screen codes and as many colours)";
        return false;
      }
      values.push_back(value);
      at = skip_blanks(text, at, cut);
      if (at < text.size() && text[at] == ',') ++at;
    }
    if (values.size() != wanted) {
      error = name + " holds " + std::to_string(values.size()) + " numbers; its " +
              std::to_string(meta.width) + " by " + std::to_string(meta.height) + " screen needs " +
              std::to_string(wanted) + " (border, background, screen codes, colours)";
      return false;
    }
    ScreenArt art;
    art.width = meta.width;
    art.height = meta.height;
    art.charset = meta.charset;
    art.border = static_cast<int>(values[0] & 15);
    art.background = static_cast<int>(values[1] & 15);
    const std::size_t cells = (wanted - kHeaderValues) / 2;
    art.codes.assign(values.begin() + kHeaderValues, values.begin() + kHeaderValues + cells);
    art.colours.reserve(cells);
    for (std::size_t i = 0; i < cells; ++i) {
      art.colours.push_back(static_cast<std::uint8_t>(values[kHeaderValues + cells + i] & 15));
    }
    art.name = name;
    frames.push_back(std::move(art));
    ++at;  // the '}'
    at = skip_blanks(text, at, cut);
    if (at >= text.size() || text[at] != ';') {
      error = name + " ends without its ';' (the file is cut off)";
      return false;
    }
    at = skip_blanks(text, at + 1, cut);
  }
  if (frames.empty()) {
    error = "is not a C export of a screen (no 'unsigned char frame0000[]={')";
    return false;
  }
  return true;
}

}  // namespace cbm_formats

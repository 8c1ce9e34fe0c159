#include "ansi/bbs_codes.h"

#include <array>
#include <string_view>

namespace ansi {
namespace {

constexpr std::array<std::pair<std::string_view, ColourCodes>, 5> kNames = {{
    {"none", ColourCodes::none},
    {"synchronet", ColourCodes::synchronet},
    {"pipe", ColourCodes::pipe},
    {"wwiv", ColourCodes::wwiv},
    {"pcboard", ColourCodes::pcboard},
}};

// The colours WWIV gives a new user, which its heart codes 0 to 9 stand for.
constexpr std::array<std::uint8_t, 10> kWwivColours = {0x07, 0x0B, 0x0E, 0x05, 0x1F,
                                                       0x02, 0x0C, 0x09, 0x06, 0x03};

// The Synchronet operands that set colours or attributes: what its codes are
// told by (the others are rarer in a file than a stray Ctrl-A).
constexpr std::string_view kSynchronetColours = "KRGYBMCWkrgybmcw01234567HhIiNnEe";

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_hex(char c) {
  return is_digit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

}  // namespace

std::optional<ColourCodes> colour_codes_named(ByteView name) {
  for (const auto& [n, codes] : kNames) {
    if (name == n) return codes;
  }
  return std::nullopt;
}

const char* colour_codes_name(ColourCodes codes) {
  for (const auto& [n, c] : kNames) {
    if (c == codes) return n.data();
  }
  return "none";
}

ColourCodes detect_colour_codes(ByteView text) {
  std::array<std::size_t, kNames.size()> found{};
  const auto count = [&found](ColourCodes codes) { ++found[static_cast<std::size_t>(codes)]; };
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    const char c = text[i];
    const char next = text[i + 1];
    if (c == '\x01' && kSynchronetColours.find(next) != std::string_view::npos) {
      count(ColourCodes::synchronet);
    } else if (c == '\x03' && is_digit(next)) {
      count(ColourCodes::wwiv);
    } else if (c == '|' && i + 2 < text.size() && is_digit(next) && is_digit(text[i + 2]) &&
               (next - '0') * 10 + (text[i + 2] - '0') <= 23) {
      count(ColourCodes::pipe);
    } else if (c == '@' && (next == 'X' || next == 'x') && i + 3 < text.size() &&
               is_hex(text[i + 2]) && is_hex(text[i + 3])) {
      count(ColourCodes::pcboard);
    }
  }
  std::size_t best = 0;
  for (std::size_t k = 1; k < found.size(); ++k) {
    if (found[k] > found[best]) best = k;
  }
  return found[best] > 0 ? kNames[best].second : ColourCodes::none;
}

std::uint8_t wwiv_colour(int digit) {
  return kWwivColours[static_cast<std::size_t>(digit)];
}

}  // namespace ansi

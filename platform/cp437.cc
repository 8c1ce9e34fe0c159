#include "platform/cp437.h"

namespace platform {
namespace {

constexpr bool all_below_u10000() {
  for (char32_t cp : kCp437UpperHalf) {
    if (cp >= 0x10000) return false;
  }
  return true;
}
static_assert(all_below_u10000(), "cp437_to_utf8 writes at most three bytes");

}  // namespace

int cp437_to_utf8(std::uint8_t byte, char out[4]) {
  if (byte < 128) {
    out[0] = static_cast<char>(byte);
    return 1;
  }
  const char32_t cp = kCp437UpperHalf[byte - 128];
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  out[0] = static_cast<char>(0xE0 | (cp >> 12));
  out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[2] = static_cast<char>(0x80 | (cp & 0x3F));
  return 3;
}

std::uint8_t cp437_from_code_point(char32_t cp) {
  for (int i = 0; i < 128; ++i) {
    if (kCp437UpperHalf[i] == cp) return static_cast<std::uint8_t>(128 + i);
  }
  return 0;
}

}  // namespace platform

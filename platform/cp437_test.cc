#include "platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {
namespace {

std::string to_utf8(std::uint8_t byte) {
  char out[4];
  const int n = cp437_to_utf8(byte, out);
  return std::string(out, static_cast<std::size_t>(n));
}

char32_t decode_utf8(const std::string& s) {
  const auto b = [&](std::size_t i) {
    return static_cast<char32_t>(static_cast<unsigned char>(s[i]));
  };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

// The C library's own converter, by either of its usual names; (iconv_t)-1
// when it has neither.
iconv_t open_cp437_decoder() {
  for (const char* name : {"IBM437", "CP437"}) {
    iconv_t cd = iconv_open("UTF-8", name);
    if (cd != reinterpret_cast<iconv_t>(-1)) return cd;
  }
  return reinterpret_cast<iconv_t>(-1);
}

std::string iconv_utf8(iconv_t cd, std::uint8_t byte) {
  char in = static_cast<char>(byte);
  char out[8];
  char* in_ptr = &in;
  char* out_ptr = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1)) {
    return "<iconv failed>";
  }
  return std::string(out, static_cast<std::size_t>(out_ptr - out));
}

TEST(Cp437, UpperHalfMatchesTheCLibrary) {
  iconv_t cd = open_cp437_decoder();
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    GTEST_SKIP() << "iconv knows neither IBM437 nor CP437";
  }
  for (int byte = 128; byte < 256; ++byte) {
    EXPECT_EQ(to_utf8(static_cast<std::uint8_t>(byte)),
              iconv_utf8(cd, static_cast<std::uint8_t>(byte)))
        << "byte " << byte;
  }
  iconv_close(cd);
}

TEST(Cp437, CodePointsLeadBackToTheirByte) {
  for (int byte = 128; byte < 256; ++byte) {
    const std::string utf8 = to_utf8(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(decode_utf8(utf8), kCp437UpperHalf[byte - 128]) << "byte " << byte;
    EXPECT_EQ(cp437_from_code_point(kCp437UpperHalf[byte - 128]), byte) << "byte " << byte;
  }
}

TEST(Cp437, LowerHalfIsWrittenAsItself) {
  for (int byte = 0; byte < 128; ++byte) {
    EXPECT_EQ(to_utf8(static_cast<std::uint8_t>(byte)), std::string(1, static_cast<char>(byte)));
  }
}

TEST(Cp437, CodePointsOutsideTheUpperHalfHaveNoByte) {
  // ASCII, a glyph that code page 437 shows only for a control byte (the smiley
  // of byte 1), look-alikes of its glyphs, and values beyond Unicode.
  for (char32_t cp : {U'\0', U'A', U'\u007F', U'\u0080', U'\u263A', U'\u20AC', U'\u03B2',
                      U'\U0001F600', char32_t{0x110000}}) {
    EXPECT_EQ(cp437_from_code_point(cp), 0) << "U+" << std::hex << static_cast<unsigned>(cp);
  }
}

}  // namespace
}  // namespace platform

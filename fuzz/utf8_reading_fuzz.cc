// Fuzzes the command line's reading of UTF-8 PC text (dusmeri -u): the decoder
// of one character, and the reading of a line, whole or cut into pieces at any
// points, as a line too long to hold whole arrives.
//
// Input layout: the first byte chooses the set-up, the rest is one line (its
// NUL bytes left out, as the line reader drops them).
//   bits 0-5  the length of the pieces, 4 to 67 bytes (the reader's pieces are
//             32,759 bytes, so the first always holds a byte order mark whole)
//   bit 6     brace names are read back too (-c)
//   bit 7     petcat's names and conventions (--names=petcat), with bit 6
//
// It aborts when a decoded character is not the bytes it took (or is no
// character: a surrogate, past U+10FFFF, an overlong form), when the line
// read in pieces gives other bytes, another failure or other warnings than
// the line read whole, and when a line without braces read without names
// (the quick reading) differs from the same line read with names.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "chars/cp437.h"
#include "core/byte_kernels.h"
#include "fuzz/pc_text_reading.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "utf8_reading_fuzz: %s\n", what);
  std::abort();
}

ByteString encode(char32_t cp) {
  ByteString out;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

void check_decoder(ByteView text) {
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Char c = decode_utf8(text.substr(i));
    if (c.length == 0 || c.length > 4 || c.length > text.size() - i) fail("a length out of range");
    if (c.code_point == 0) {
      if (c.length != 1) fail("bytes that start no character take more than one byte");
    } else {
      if (c.code_point > 0x10FFFF || (c.code_point >= 0xD800 && c.code_point <= 0xDFFF)) {
        fail("a decoded value is no character");
      }
      if (encode(c.code_point) != text.substr(i, c.length)) {
        fail("a character is not the bytes it took (overlong, or misread)");
      }
    }
    i += c.length;
  }
}

// The quick reading as its contract says: ASCII as it is, and, with three
// bytes or more left, a 2-byte form or an E2 form of a character code page
// 437 holds, by the full decoder; the bytes read.
std::size_t quick_reading(ByteView text, ByteString& out) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<std::uint8_t>(text[i]);
    if (lead < 0x80) {
      out += text[i++];
      continue;
    }
    if (text.size() - i < 3 || !((lead >= 0xC2 && lead <= 0xDF) || lead == 0xE2)) break;
    const Utf8Char c = decode_utf8(text.substr(i));
    const std::uint8_t b = c.code_point != 0 ? cp437_byte_for(c.code_point) : 0;
    if (b == 0) break;
    out += static_cast<char>(b);
    i += c.length;
  }
  return i;
}

// Each level of read_cp437_forms on the text from `from` on, in an input and
// an output of exactly their sizes, against quick_reading.
void check_forms_kernels(ByteView line, std::size_t from) {
  const ByteView text = line.substr(from);
  ByteString want;
  const std::size_t want_taken = quick_reading(text, want);
  const auto in = std::make_unique<std::uint8_t[]>(text.size() + 1);
  for (std::size_t i = 0; i < text.size(); ++i) in[i] = static_cast<std::uint8_t>(text[i]);
  const auto out = std::make_unique<std::uint8_t[]>(text.size() + kFormsSlack);
  for (const KernelLevel level :
       {KernelLevel::scalar, KernelLevel::sse2, KernelLevel::avx2, KernelLevel::avx512}) {
    if (level > best_kernel_level()) break;
    std::size_t written = 0;
    const std::size_t taken = read_cp437_forms_at(level, in.get(), text.size(), out.get(), written);
    if (taken != want_taken || written != want.size() ||
        ByteView(reinterpret_cast<const char*>(out.get()), written) != want) {
      std::fprintf(stderr, "utf8_reading_fuzz: %s from byte %zu\n", kernel_level_name(level), from);
      fail("the reading of code page 437 forms differs from its definition");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 4 + (data[0] & 63);
  const ByteView names = (data[0] & 64) == 0 ? "" : (data[0] & 128) != 0 ? "petcat" : "kelvaro";
  ByteString line;
  for (std::size_t i = 1; i < size; ++i) {
    if (data[i] != 0) line += static_cast<char>(data[i]);
  }
  check_decoder(line);
  for (std::size_t from = 0; from < 32 && from <= line.size(); ++from) {
    check_forms_kernels(line, from);
  }
  const fuzz::Reading whole = fuzz::read_line_whole(line, true, names);
  const fuzz::Reading pieces = fuzz::read_line_in_pieces(line, piece, true, names);
  if (!(whole == pieces)) fail("the line read in pieces differs from the line read whole");
  // Without names the line takes the quick reading (code page 437 bytes
  // straight from the UTF-8 forms); on a line without braces it must give
  // what the full reading of every character gives with names on.
  if (names.empty() && line.find('{') == ByteString::npos) {
    if (!(whole == fuzz::read_line_whole(line, true, "kelvaro"))) {
      fail("the quick reading differs from the full reading");
    }
  }
  return 0;
}

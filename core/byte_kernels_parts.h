#pragma once

// Inside the byte kernels: the entry points of each form, and the scalar steps
// that every form falls back on for the bytes its vectors leave over.
//
// The kernel files are compiled with different instruction sets. A function
// that two of them shared with external linkage could be taken by the linker
// from the file with the wider set and then run on a processor without it; so
// the shared steps below have internal linkage, one copy per file, and the
// vector files include nothing else but the intrinsics.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/byte_kernels.h"

namespace byte_kernels {

using StopBitsFn = void (*)(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops,
                            std::uint64_t* bits, std::uint64_t* cr_bits, std::uint64_t* lf_bits);
using AsciiRunFn = std::size_t (*)(const std::uint8_t* p, std::size_t n);
using FirstBreakFn = std::size_t (*)(const std::uint8_t* p, std::size_t n, ByteBreaks breaks);
using TranslateFn = std::size_t (*)(const TranslateTables& t, const std::uint8_t* in, std::size_t n,
                                    std::uint8_t* out);

/// One form of the kernels.
struct KernelSet {
  StopBitsFn stop_bits;
  AsciiRunFn ascii_run;
  FirstBreakFn first_break;
  TranslateFn translate;
};

/// The forms this build has; nullptr where a file was compiled without its
/// instruction set (another processor, another compiler).
const KernelSet* scalar_kernel_set();
const KernelSet* sse2_kernel_set();
const KernelSet* avx2_kernel_set();

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kCtrlZ = 26;

// stop_bits from byte `i` on, which must be a multiple of 64: eight bytes at a
// time where the byte order allows, as words in which the exact zero-byte test
// flags the high bit of each byte looked for, gathered into eight bits by a
// multiply.
[[maybe_unused]] void scalar_stop_bits_from(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops,
                                            std::uint64_t* bits, std::uint64_t* cr_bits,
                                            std::uint64_t* lf_bits, std::size_t i) {
  for (std::size_t w = i / 64; w < (n + 63) / 64; ++w) bits[w] = cr_bits[w] = lf_bits[w] = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  // Bit 7 of byte k moves to bit k of the top byte.
  auto gather = [](std::uint64_t hits) { return ((hits >> 7) * 0x0102040810204080ULL) >> 56; };
  const std::uint64_t fourth = (ctrl_z_stops ? kCtrlZ : kCr) * kOnes;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    const std::uint64_t cr = zero_bytes(w ^ (kCr * kOnes));
    const std::uint64_t lf = zero_bytes(w ^ (kLf * kOnes));
    const std::uint64_t hits = cr | lf | zero_bytes(w) | zero_bytes(w ^ fourth);
    bits[i / 64] |= gather(hits) << (i % 64);
    cr_bits[i / 64] |= gather(cr) << (i % 64);
    lf_bits[i / 64] |= gather(lf) << (i % 64);
  }
#endif
  for (; i < n; ++i) {
    const std::uint8_t b = p[i];
    const bool stop = b == kCr || b == kLf || b == 0 || (b == kCtrlZ && ctrl_z_stops);
    bits[i / 64] |= static_cast<std::uint64_t>(stop) << (i % 64);
    cr_bits[i / 64] |= static_cast<std::uint64_t>(b == kCr) << (i % 64);
    lf_bits[i / 64] |= static_cast<std::uint64_t>(b == kLf) << (i % 64);
  }
}

[[maybe_unused]] void scalar_stop_bits(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops,
                                       std::uint64_t* bits, std::uint64_t* cr_bits,
                                       std::uint64_t* lf_bits) {
  scalar_stop_bits_from(p, n, ctrl_z_stops, bits, cr_bits, lf_bits, 0);
}

// ascii_run from byte `i` on: eight bytes at a time where the byte order
// allows, the first high bit of a word marking the first byte of 128 or more.
[[maybe_unused]] std::size_t scalar_ascii_run_from(const std::uint8_t* p, std::size_t n,
                                                   std::size_t i) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    if ((w & kHigh) != 0) return i + static_cast<std::size_t>(__builtin_ctzll(w & kHigh)) / 8;
  }
#endif
  for (; i < n; ++i) {
    if (p[i] >= 0x80) return i;
  }
  return n;
}

[[maybe_unused]] std::size_t scalar_ascii_run(const std::uint8_t* p, std::size_t n) {
  return scalar_ascii_run_from(p, n, 0);
}

// first_break from byte `i` on: eight bytes at a time where the byte order
// allows, with the exact zero-byte test of stop_bits for the two values.
[[maybe_unused]] std::size_t scalar_first_break_from(const std::uint8_t* p, std::size_t n,
                                                     ByteBreaks breaks, std::size_t i) {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  // A value of 0 stands for none: it then looks for the other value again.
  const std::uint64_t a = (breaks.a != 0 ? breaks.a : breaks.b) * kOnes;
  const std::uint64_t b = (breaks.b != 0 ? breaks.b : breaks.a) * kOnes;
  const bool values = breaks.a != 0 || breaks.b != 0;
  const std::uint64_t high = breaks.high ? kHigh : 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    std::uint64_t hits = w & high;
    if (values) hits |= zero_bytes(w ^ a) | zero_bytes(w ^ b);
    if (hits != 0) return i + static_cast<std::size_t>(__builtin_ctzll(hits)) / 8;
  }
#endif
  for (; i < n; ++i) {
    const std::uint8_t c = p[i];
    if ((c != 0 && (c == breaks.a || c == breaks.b)) || (breaks.high && c >= 0x80)) return i;
  }
  return n;
}

[[maybe_unused]] std::size_t scalar_first_break(const std::uint8_t* p, std::size_t n,
                                                ByteBreaks breaks) {
  return scalar_first_break_from(p, n, breaks, 0);
}

// How a word form finds a result's length (see TranslateForm): the top byte of
// its word; that less the table's bias; or a table of lengths.
enum class WordLength { top_byte, biased_top_byte, table };

// The translation in a word form: a table look-up per byte, each result's word
// stored whole (the next result overwrites what lies past its length), 8 bytes
// a step. The tables are read through locals: the stores go through a byte
// pointer, which may alias anything, and would have them read again.
//
// With a bias, each result's top byte moves the place `at` on by its length
// and the bias; so `at` starts a group of four results three biases behind the
// true place, and the k-th store of the group adds 3 - k biases back by a
// register in its address. The bias then costs one subtraction a group and
// not one a byte. (Offsets of 0 and up: an address can add a register but not
// take one off.) `at` is a number and not a pointer, as it lies before the
// output at first.
template <WordLength kLength, typename Word = std::uint64_t>
std::uint8_t* scalar_translate_words(const TranslateTables& t, const std::uint8_t* in,
                                     std::size_t n, std::uint8_t* out) {
  const Word* const words = [&] {
    if constexpr (sizeof(Word) == 4) {
      return t.word4;
    } else {
      return t.word;
    }
  }();
  const std::uint8_t* const lengths = t.short_length;
  const std::uintptr_t bias = kLength == WordLength::biased_top_byte ? t.length_bias : 0;
  const std::uintptr_t bias2 = 2 * bias;
  const std::uintptr_t bias3 = 3 * bias;
  const std::uintptr_t bias4 = 4 * bias;
  std::uintptr_t at = reinterpret_cast<std::uintptr_t>(out) - bias3;
  auto put = [&](std::uint8_t b, std::uintptr_t ahead) {
    const Word word = words[b];
    std::memcpy(reinterpret_cast<std::uint8_t*>(at + ahead), &word, sizeof word);
    if constexpr (kLength == WordLength::table) {
      at += lengths[b];
    } else {
      at += word >> (8 * sizeof(Word) - 8);
    }
  };
  auto put8 = [&](auto byte) {
    put(byte(0), bias3);
    put(byte(1), bias2);
    put(byte(2), bias);
    put(byte(3), 0);
    at -= bias4;
    put(byte(4), bias3);
    put(byte(5), bias2);
    put(byte(6), bias);
    put(byte(7), 0);
    at -= bias4;
  };
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr bool kLittleEndian = true;
#else
  constexpr bool kLittleEndian = false;
#endif
  if (kLittleEndian && n >= 8 && t.has_empty) {
    // The last 1 to 8 bytes as one more step of 8: the word that ends the
    // input, the bytes before them shifted out and the byte with no result in
    // their place, so that no branch of its own ends the run.
    std::size_t i = 0;
    for (; i + 8 < n; i += 8) put8([&](std::size_t k) { return in[i + k]; });
    const std::size_t left = n - i;
    std::uint64_t last;
    std::memcpy(&last, in + n - 8, sizeof last);
    last >>= 8 * (8 - left);
    last |= t.empty_bytes << (4 * left) << (4 * left);
    put8([last](std::size_t k) { return static_cast<std::uint8_t>(last >> (8 * k)); });
  } else {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) put8([&](std::size_t k) { return in[i + k]; });
    for (; i < n; ++i) {
      put(in[i], bias3);
      at -= bias;
    }
  }
  return reinterpret_cast<std::uint8_t*>(at + bias3);
}

// The translation of results too long for a word: each copied whole.
inline std::uint8_t* scalar_translate_general(const TranslateTables& t, const std::uint8_t* in,
                                              std::size_t n, std::uint8_t* out) {
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = in[i];
    std::memcpy(out, t.data + t.offset[b], t.length[b]);
    out += t.length[b];
  }
  return out;
}

[[maybe_unused]] std::size_t scalar_translate(const TranslateTables& t, const std::uint8_t* in,
                                              std::size_t n, std::uint8_t* out) {
  std::uint8_t* end = out;
  switch (t.form) {
    case TranslateForm::word3:
      end = scalar_translate_words<WordLength::top_byte, std::uint32_t>(t, in, n, out);
      break;
    case TranslateForm::word7:
      end = scalar_translate_words<WordLength::top_byte>(t, in, n, out);
      break;
    case TranslateForm::word8:
      end = scalar_translate_words<WordLength::biased_top_byte>(t, in, n, out);
      break;
    case TranslateForm::word_and_length:
      end = scalar_translate_words<WordLength::table>(t, in, n, out);
      break;
    case TranslateForm::general:
      end = scalar_translate_general(t, in, n, out);
      break;
  }
  return static_cast<std::size_t>(end - out);
}

}  // namespace
}  // namespace byte_kernels

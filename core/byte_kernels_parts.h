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
/// read_cp437_forms, with `forms` the table of the code page 437 byte of each
/// form by its payload bits (see scalar_form_byte).
using ReadFormsFn = std::size_t (*)(const std::uint8_t* forms, const std::uint8_t* p, std::size_t n,
                                    std::uint8_t* out, std::size_t& written);

/// One form of the kernels.
struct KernelSet {
  StopBitsFn stop_bits;
  AsciiRunFn ascii_run;
  FirstBreakFn first_break;
  TranslateFn translate;
  ReadFormsFn read_forms;
};

/// The forms this build has; nullptr where a file was compiled without its
/// instruction set (another processor, another compiler).
const KernelSet* scalar_kernel_set();
const KernelSet* sse2_kernel_set();
const KernelSet* avx2_kernel_set();

/// The table of read_cp437_forms in pages of 64 entries, for look-ups in
/// vector registers. A form's page is found by its page key: the low seven
/// bits of a 2-byte form's lead (keys 0x42 to 0x5F), or of an E2 form's second
/// byte (keys 0 to 63); within the page, its entry by the payload bits of the
/// form's last byte. Page 0 is all zeros, and every key whose 64 entries are
/// all 0 (no character of code page 437) goes to it. Page g is one of the
/// pair g / 2, looked up together as 128 entries: `page_code` holds the pair
/// in bits 0 to 2 and which of the two in bit 6.
inline constexpr std::size_t kFormPages = 14;
struct FormPages {
  std::uint8_t page_code[128];
  std::uint8_t entry[kFormPages][64];
};
/// read_cp437_forms with the table in pages too.
using FormsByPagesFn = std::size_t (*)(const FormPages& pages, const std::uint8_t* forms,
                                       const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                                       std::size_t& written);
/// The 512-bit UTF-8 reading (AVX-512 BW, VBMI, VBMI2); nullptr where that
/// file was compiled without them.
FormsByPagesFn avx512_read_forms_kernel();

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

// The code page 437 byte of the UTF-8 character at p (which has at least three
// bytes), with its length in `length`; 0 where it is no 2-byte form or E2 form
// of a character code page 437 holds. `forms` is read straight by the payload
// bits of the bytes after the lead, with no code point built: entry
// (lead & 1F) << 6 | (second & 3F) for the 2-byte forms, 2048 + ((second &
// 3F) << 6 | (third & 3F)) for E2; 0 where code page 437 has no such character
// (and for C0 and C1, whose forms are overlong). No branch on which form comes.
inline std::uint8_t scalar_form_byte(const std::uint8_t* forms, const std::uint8_t* p,
                                     std::size_t& length) {
  const unsigned lead = p[0];
  const unsigned second = p[1];
  const unsigned third = p[2];
  // Each test a 0 or a 1, joined by bit operations, so that the compiler
  // makes no branch of them.
  const unsigned three = static_cast<unsigned>(lead == 0xE2);
  const unsigned two = static_cast<unsigned>(lead - 0xC2 < 0xE0 - 0xC2);
  const unsigned follows = static_cast<unsigned>((second & 0xC0) == 0x80) &
                           (static_cast<unsigned>((third & 0xC0) == 0x80) | (three ^ 1));
  const unsigned index_two = (lead & 0x1F) << 6 | (second & 0x3F);
  const unsigned index_three = 2048 + ((second & 0x3F) << 6 | (third & 0x3F));
  const unsigned index = index_two + ((index_three - index_two) & (0 - three));
  // Entry 0 is 0: where the bytes are no such form, the look-up gives none.
  const unsigned ok = (two | three) & follows;
  length = 2 + three;
  return forms[index & (0 - ok)];
}

// read_cp437_forms from byte `i` on, with `k` bytes written so far: a
// character at a time, each run of ASCII copied whole (a word looked at first,
// as most runs between other characters are short).
[[maybe_unused]] std::size_t scalar_read_forms_from(const std::uint8_t* forms,
                                                    const std::uint8_t* p, std::size_t n,
                                                    std::uint8_t* out, std::size_t& written,
                                                    std::size_t i, std::size_t k) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  while (i < n) {
    std::size_t run = 0;
    if (n - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p + i, sizeof word);
      std::memcpy(out + k, &word, sizeof word);
      if ((word & kHigh) != 0) {
        run = static_cast<std::size_t>(__builtin_ctzll(word & kHigh)) / 8;
      } else {
        run = 8 + scalar_ascii_run_from(p + i + 8, n - i - 8, 0);
        std::memcpy(out + k + 8, p + i + 8, run - 8);
      }
    } else {
      run = scalar_ascii_run_from(p + i, n - i, 0);
      std::memcpy(out + k, p + i, run);
    }
    k += run;
    i += run;
    if (i == n || n - i < 3) break;
    std::size_t length = 0;
    const std::uint8_t b = scalar_form_byte(forms, p + i, length);
    if (b == 0) break;
    out[k++] = b;
    i += length;
  }
  written = k;
  return i;
}

[[maybe_unused]] std::size_t scalar_read_forms(const std::uint8_t* forms, const std::uint8_t* p,
                                               std::size_t n, std::uint8_t* out,
                                               std::size_t& written) {
  return scalar_read_forms_from(forms, p, n, out, written, 0, 0);
}

// Where in a chunk of kWidth bytes (bit j for byte j) the bytes from 128 up
// are, the continuation bytes (10xxxxxx), the leads of 2-byte forms that are
// no overlong ones (C2 to DF), and the E2 leads. From the vector compares of
// each instruction set.
struct FormMasks {
  std::uint32_t high;
  std::uint32_t later;
  std::uint32_t two;
  std::uint32_t three;
};

// How much of a chunk of kWidth bytes with these masks (not all ASCII) the
// vector reading takes: its forms are checked all at once (each lead's
// continuation bytes where its length says, and no others). The characters of
// [0, end) are whole and well made; `stops` where the character at `end` is
// one the quick reading does not take (not where only the form at `end` goes
// on past the chunk: the next chunk starts with it).
struct ChunkReach {
  std::size_t end;
  bool stops;
};

template <std::size_t kWidth>
inline ChunkReach chunk_reach(const FormMasks& m) {
  constexpr std::uint64_t kChunk = (std::uint64_t{1} << kWidth) - 1;
  const std::uint64_t leads = std::uint64_t{m.two} | m.three;
  // The continuation bytes the leads call for, past the chunk too.
  const std::uint64_t wanted = leads << 1 | std::uint64_t{m.three} << 2;
  // A continuation byte where none is wanted or none where one is, and a byte
  // from 128 up that is neither a continuation byte nor such a lead.
  const std::uint64_t bad = ((m.later ^ wanted) | (m.high & ~(m.later | leads))) & kChunk;
  // Half the chunks or more end inside a form, at random: no branch on it.
  const std::size_t last_lead = 63 - static_cast<std::size_t>(__builtin_clzll(leads | 1));
  const std::size_t cut = 0 - static_cast<std::size_t>((wanted >> kWidth) != 0);
  ChunkReach reach{kWidth - ((kWidth - last_lead) & cut), false};
  if (bad != 0) {
    // Where the bytes before the first wrong one make whole characters, the
    // wrong character starts there; otherwise at the lead that wants it as its
    // continuation byte, the last byte before it that is none.
    const auto first = static_cast<std::size_t>(__builtin_ctzll(bad));
    std::size_t stop = first;
    if ((wanted >> first & 1) != 0) {
      const std::uint64_t starts = ~std::uint64_t{m.later} & ((std::uint64_t{1} << first) - 1);
      stop = 63 - static_cast<std::size_t>(__builtin_clzll(starts));
    }
    if (stop <= reach.end) reach = {stop, true};
  }
  return reach;
}

// read_cp437_forms by chunks of kWidth bytes, `masks(at)` giving the masks of
// the chunk at `at` (with `high` 0, the others need not be set). The next
// character's place comes from the masks, not from the length of the one
// before: each form of the part chunk_reach takes is looked up by its payload
// bits and stored after the ASCII before it, copied as a whole vector. The
// first form that code page 437 lacks, or the character chunk_reach stops at,
// ends the reading exactly where the scalar form ends it. The last bytes,
// where a chunk and the copies from it would reach past the end, go the
// scalar way.
template <std::size_t kWidth, typename Masks>
std::size_t vector_read_forms(const std::uint8_t* forms, const std::uint8_t* p, std::size_t n,
                              std::uint8_t* out, std::size_t& written, Masks masks) {
  static_assert(kWidth == 16 || kWidth == 32);
  std::size_t i = 0;
  std::size_t k = 0;
  // The copy of the ASCII before a form reads a whole chunk from a place
  // inside this one.
  while (i + 2 * kWidth <= n) {
    const FormMasks m = masks(p + i);
    if (m.high == 0) {
      std::memcpy(out + k, p + i, kWidth);
      k += kWidth;
      i += kWidth;
      continue;
    }
    const ChunkReach reach = chunk_reach<kWidth>(m);
    std::uint64_t walk = (std::uint64_t{m.two} | m.three) & ((std::uint64_t{1} << reach.end) - 1);
    std::size_t from = i;  // where the ASCII before the next form starts
    while (walk != 0) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(walk));
      walk &= walk - 1;
      std::memcpy(out + k, p + from, kWidth);
      k += at - from;
      // The form is well made: its length comes from the masks, and its
      // entry from its payload bits alone. Which of the two comes is at
      // random: no branch on it.
      const unsigned three = m.three >> (at - i) & 1;
      const unsigned lead = p[at];
      const unsigned second = p[at + 1] & 0x3Fu;
      const unsigned third = p[at + 2] & 0x3Fu;
      const unsigned index_two = (lead & 0x1Fu) << 6 | second;
      const unsigned index_three = 2048 + (second << 6 | third);
      const std::uint8_t b = forms[index_two + ((index_three - index_two) & (0 - three))];
      if (b == 0) {
        written = k;
        return at;
      }
      out[k++] = b;
      from = at + 2 + three;
    }
    std::memcpy(out + k, p + from, kWidth);
    k += i + reach.end - from;
    i += reach.end;
    if (reach.stops) {
      written = k;
      return i;
    }
  }
  return scalar_read_forms_from(forms, p, n, out, written, i, k);
}

}  // namespace
}  // namespace byte_kernels

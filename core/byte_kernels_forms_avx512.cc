// The 512-bit form of the UTF-8 reading (read_cp437_forms), with AVX-512 BW,
// VBMI and VBMI2: a chunk of 64 bytes is classified by compares into masks,
// every form's code page 437 byte is looked up in registers (the table in
// pages of 64 entries, two pages to a 128-entry byte permutation), and the
// chunk without its continuation bytes is packed by a byte compaction. So
// nothing is done per character, however many forms a chunk holds. The build
// compiles this file with those instruction sets on x86-64; anywhere else it
// holds no kernel.

#include "core/byte_kernels_parts.h"

#if defined(__AVX512BW__) && defined(__AVX512VBMI__) && defined(__AVX512VBMI2__)

#include <immintrin.h>

#include <algorithm>

namespace byte_kernels {
namespace {

inline std::uint64_t below(std::size_t end) {
  return end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
}

// Where the reading stops in a chunk with these masks (bit j for byte j) and
// `bad` (the bytes where the forms are not as their leads say), given that it
// stops in it: at the first bad byte, or, where that byte is one a lead wants
// as its continuation, at that lead, the last byte before it that is none.
// A continuation byte is never wanted at byte 0 but by a form of the chunk
// before, whose continuation bytes were checked there, so a lead lies before.
inline std::size_t bad_start(std::uint64_t bad, std::uint64_t later, std::uint64_t wanted) {
  const auto first = static_cast<std::size_t>(__builtin_ctzll(bad));
  if ((wanted >> first & 1) == 0) return first;
  return 63 - static_cast<std::size_t>(__builtin_clzll(~later & below(first)));
}

// read_cp437_forms by chunks of 64 bytes, each one 64 bytes on from the one
// before, so that nothing but the output's length chains one chunk to the
// next: a form in the last bytes of a chunk is read whole there (the bytes
// past the chunk checked one by one, its entry from the chunk's copies one
// and two bytes on), and its continuation bytes in the next chunk are only
// left out of the output.
// The last chunk, shorter, is read by masked loads (zeros past the end) and
// stored by a masked store, with the scalar form's rule that a character from
// 128 up is taken only with at least three bytes from its start on.
std::size_t avx512_read_forms(const FormPages& pages, const std::uint8_t* /*forms*/,
                              const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                              std::size_t& written) {
  static_assert(kFormPages == 14, "the look-up below picks one of 7 pairs of pages");
  const __m512i page_low = _mm512_loadu_si512(pages.page_code);
  const __m512i page_high = _mm512_loadu_si512(pages.page_code + 64);
  const __m512i low_six = _mm512_set1_epi8(0x3F);
  const __m512i two_bits = _mm512_set1_epi8(static_cast<char>(0xC0));
  const __m512i later_bits = _mm512_set1_epi8(static_cast<char>(0x80));
  std::size_t i = 0;
  std::size_t k = 0;
  // The continuation bytes at the start of this chunk that the last form of
  // the one before took (bits 0 and 1).
  std::uint64_t carried = 0;
  while (i < n) {
    // A whole chunk, with its copies one and two bytes on, or the last bytes.
    // The output's store of a whole chunk stays within the bytes read, as no
    // character gives more bytes than it has.
    const std::size_t rest = n - i;
    const bool whole = rest >= 66;
    const __m512i w =
        whole ? _mm512_loadu_si512(p + i) : _mm512_maskz_loadu_epi8(below(rest), p + i);
    const std::uint64_t high = _mm512_movepi8_mask(w);
    // No continuation byte is carried into a chunk of ASCII.
    if (high == 0 && whole) {
      _mm512_storeu_si512(out + k, w);
      k += 64;
      i += 64;
      continue;
    }
    const __m512i w1 =
        whole ? _mm512_loadu_si512(p + i + 1) : _mm512_maskz_loadu_epi8(below(rest - 1), p + i + 1);
    const __m512i w2 = whole ? _mm512_loadu_si512(p + i + 2)
                             : _mm512_maskz_loadu_epi8(below(rest >= 2 ? rest - 2 : 0), p + i + 2);
    const std::uint64_t later = _mm512_cmpeq_epi8_mask(_mm512_and_si512(w, two_bits), later_bits);
    // Whether the two bytes past the chunk are continuation bytes.
    const auto later_at = [&](std::size_t at) -> std::uint64_t {
      return at < n && (p[at] & 0xC0) == 0x80 ? 1 : 0;
    };
    const std::uint64_t later_64 = later_at(i + 64);
    const std::uint64_t later_65 = later_at(i + 65);
    const std::uint64_t two = _mm512_cmpge_epu8_mask(w, _mm512_set1_epi8(static_cast<char>(0xC2))) &
                              _mm512_cmple_epu8_mask(w, _mm512_set1_epi8(static_cast<char>(0xDF)));
    const std::uint64_t three =
        _mm512_cmpeq_epi8_mask(w, _mm512_set1_epi8(static_cast<char>(0xE2)));
    const std::uint64_t leads = two | three;
    // The continuation bytes the chunk's own forms want within it, and those
    // the last form of the chunk before took.
    const std::uint64_t wanted = leads << 1 | three << 2 | carried;
    // A form in the last two bytes whose continuation bytes past the chunk
    // are missing is bad at its lead. In the last bytes, a character from 128
    // up in the last two is bad at its start.
    const std::uint64_t cut_bad = ((leads >> 63 & ~later_64) | (three >> 63 & ~later_65)) << 63 |
                                  (three >> 62 & ~later_64 & 1) << 62;
    const std::uint64_t short_end = whole ? 0 : high & ~later & ~below(rest >= 2 ? rest - 2 : 0);
    const std::uint64_t bad = (later ^ wanted) | (high & ~(later | leads)) | cut_bad | short_end;
    // For every byte as if it were a lead: its page by its own low seven
    // bits (a 2-byte form) or the second byte's (an E2 form), and its entry
    // in the page by the last byte's payload bits; with bit 6 of the index,
    // the page of its pair, from the page code (see FormPages).
    const __m512i code =
        _mm512_permutex2var_epi8(page_low, _mm512_mask_blend_epi8(three, w, w1), page_high);
    // (last & 3F) | (code & ~3F), in one operation.
    constexpr int kSelect = 0xE2;
    const __m512i index =
        _mm512_ternarylogic_epi32(_mm512_mask_blend_epi8(three, w1, w2), low_six, code, kSelect);
    const auto bit = [&](int b) {
      return _mm512_test_epi8_mask(code, _mm512_set1_epi8(static_cast<char>(1 << b)));
    };
    // The pages are read where they lie, not copied first: a call often
    // reads only a few characters.
    const auto pair = [&](std::size_t g) {
      return _mm512_permutex2var_epi8(_mm512_loadu_si512(pages.entry[2 * g]), index,
                                      _mm512_loadu_si512(pages.entry[2 * g + 1]));
    };
    const __mmask64 bit0 = bit(0);
    const __mmask64 bit1 = bit(1);
    const __m512i pairs_01 = _mm512_mask_blend_epi8(bit0, pair(0), pair(1));
    const __m512i pairs_23 = _mm512_mask_blend_epi8(bit0, pair(2), pair(3));
    const __m512i pairs_45 = _mm512_mask_blend_epi8(bit0, pair(4), pair(5));
    const __m512i pairs_6 = _mm512_maskz_mov_epi8(~bit0, pair(6));
    const __m512i got =
        _mm512_mask_blend_epi8(bit(2), _mm512_mask_blend_epi8(bit1, pairs_01, pairs_23),
                               _mm512_mask_blend_epi8(bit1, pairs_45, pairs_6));
    const __m512i bytes = _mm512_mask_blend_epi8(leads, w, got);
    const __m512i packed = _mm512_maskz_compress_epi8(~later, bytes);
    // A form whose character code page 437 lacks ends the reading at its
    // lead, as does a bad one: both are rare, and the reading then stops at
    // the first.
    const std::uint64_t lacking = leads & _mm512_cmpeq_epi8_mask(got, _mm512_setzero_si512());
    std::size_t end = whole ? 64 : rest;
    if (__builtin_expect((bad | lacking) != 0, 0)) {
      if (lacking != 0) end = std::min(end, static_cast<std::size_t>(__builtin_ctzll(lacking)));
      if (bad != 0) end = std::min(end, bad_start(bad, later, wanted));
    }
    const auto kept = static_cast<std::size_t>(__builtin_popcountll(~later & below(end)));
    if (whole) {
      _mm512_storeu_si512(out + k, packed);
    } else {
      _mm512_mask_storeu_epi8(out + k, below(kept), packed);
    }
    k += kept;
    if (end < 64) {
      written = k;
      return i + end;
    }
    carried = leads >> 63 | (three >> 62 & 1) | (three >> 63) << 1;
    i += 64;
  }
  // The loop ends only after a chunk of the last bytes, in which no form is
  // taken that goes on past the end: nothing was carried.
  written = k;
  return i;
}

}  // namespace

FormsByPagesFn avx512_read_forms_kernel() {
  return avx512_read_forms;
}

}  // namespace byte_kernels

#else

namespace byte_kernels {
FormsByPagesFn avx512_read_forms_kernel() {
  return nullptr;
}
}  // namespace byte_kernels

#endif

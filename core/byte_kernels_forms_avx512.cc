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

namespace byte_kernels {
namespace {

inline std::uint64_t below(std::size_t end) {
  return end >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << end) - 1;
}

// As chunk_reach, for a chunk of 64 bytes, whose masks fill whole words: a
// form that goes on past the chunk is seen by the leads in its last two bytes.
inline ChunkReach reach_64(std::uint64_t high, std::uint64_t later, std::uint64_t two,
                           std::uint64_t three) {
  const std::uint64_t leads = two | three;
  const std::uint64_t wanted = leads << 1 | three << 2;
  const std::uint64_t bad = (later ^ wanted) | (high & ~(later | leads));
  const bool cut = (leads >> 63 | three >> 62) != 0;
  ChunkReach reach{cut ? 63 - static_cast<std::size_t>(__builtin_clzll(leads)) : 64, false};
  if (bad != 0) {
    const auto first = static_cast<std::size_t>(__builtin_ctzll(bad));
    std::size_t stop = first;
    // A continuation byte is never wanted at byte 0, so a lead lies before.
    if ((wanted >> first & 1) != 0) {
      const std::uint64_t starts = ~later & below(first);
      stop = 63 - static_cast<std::size_t>(__builtin_clzll(starts));
    }
    if (stop <= reach.end) reach = {stop, true};
  }
  return reach;
}

std::size_t avx512_read_forms(const FormPages& pages, const std::uint8_t* forms,
                              const std::uint8_t* p, std::size_t n, std::uint8_t* out,
                              std::size_t& written) {
  const __m512i page_low = _mm512_loadu_si512(pages.page_of);
  const __m512i page_high = _mm512_loadu_si512(pages.page_of + 64);
  __m512i entries[kFormPages];
  for (std::size_t g = 0; g < kFormPages; ++g) entries[g] = _mm512_loadu_si512(pages.entry[g]);
  const __m512i low_six = _mm512_set1_epi8(0x3F);
  std::size_t i = 0;
  std::size_t k = 0;
  // The chunks one and two bytes on are read too; the output's store of a
  // whole chunk stays within the bytes read, as no character gives more bytes
  // than it has.
  while (i + 66 <= n) {
    const __m512i w = _mm512_loadu_si512(p + i);
    const std::uint64_t high = _mm512_movepi8_mask(w);
    if (high == 0) {
      _mm512_storeu_si512(out + k, w);
      k += 64;
      i += 64;
      continue;
    }
    const __m512i w1 = _mm512_loadu_si512(p + i + 1);
    const __m512i w2 = _mm512_loadu_si512(p + i + 2);
    const std::uint64_t later =
        _mm512_cmpeq_epi8_mask(_mm512_and_si512(w, _mm512_set1_epi8(static_cast<char>(0xC0))),
                               _mm512_set1_epi8(static_cast<char>(0x80)));
    const std::uint64_t two = _mm512_cmpge_epu8_mask(w, _mm512_set1_epi8(static_cast<char>(0xC2))) &
                              _mm512_cmple_epu8_mask(w, _mm512_set1_epi8(static_cast<char>(0xDF)));
    const std::uint64_t three =
        _mm512_cmpeq_epi8_mask(w, _mm512_set1_epi8(static_cast<char>(0xE2)));
    ChunkReach reach = reach_64(high, later, two, three);
    // For every byte as if it were a lead: its page by the lead's payload
    // bits (a 2-byte form) or the second byte's (an E2 form), and its entry
    // in the page by the last byte's.
    const __m512i key = _mm512_mask_blend_epi8(
        three, _mm512_and_si512(w, _mm512_set1_epi8(0x1F)),
        _mm512_add_epi8(_mm512_and_si512(w1, low_six), _mm512_set1_epi8(kThreePageKeys)));
    const __m512i page = _mm512_permutex2var_epi8(page_low, key, page_high);
    const __m512i last =
        _mm512_mask_blend_epi8(three, _mm512_and_si512(w1, low_six), _mm512_and_si512(w2, low_six));
    // Bit 6 of the index picks the page of a pair; the pair is looked up in
    // each and the one of the byte's page kept.
    const __m512i index =
        _mm512_mask_blend_epi8(_mm512_test_epi8_mask(page, _mm512_set1_epi8(1)), last,
                               _mm512_or_si512(last, _mm512_set1_epi8(0x40)));
    const __m512i pair = _mm512_srli_epi16(_mm512_and_si512(page, _mm512_set1_epi8(0x0E)), 1);
    __m512i got = _mm512_setzero_si512();
    for (std::size_t g = 0; g + 1 < kFormPages; g += 2) {
      const std::uint64_t in_pair =
          _mm512_cmpeq_epi8_mask(pair, _mm512_set1_epi8(static_cast<char>(g / 2)));
      got = _mm512_mask_mov_epi8(got, in_pair,
                                 _mm512_permutex2var_epi8(entries[g], index, entries[g + 1]));
    }
    // A form whose character code page 437 lacks ends the reading there.
    const std::uint64_t lacking =
        (two | three) & _mm512_cmpeq_epi8_mask(got, _mm512_setzero_si512()) & below(reach.end);
    if (lacking != 0) reach = {static_cast<std::size_t>(__builtin_ctzll(lacking)), true};
    const __m512i bytes = _mm512_mask_blend_epi8(two | three, w, got);
    _mm512_storeu_si512(out + k, _mm512_maskz_compress_epi8(~later, bytes));
    k += static_cast<std::size_t>(__builtin_popcountll(~later & below(reach.end)));
    i += reach.end;
    if (reach.stops) {
      written = k;
      return i;
    }
  }
  return scalar_read_forms_from(forms, p, n, out, written, i, k);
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

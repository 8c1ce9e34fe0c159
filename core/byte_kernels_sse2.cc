// The 128-bit form of the scans (stop_bits, ascii_run, first_break) and of the
// UTF-8 reading (read_cp437_forms), in SSE2, which every x86-64 processor has.
// Its translation is the scalar one: a 16-byte translation measured no faster
// than the table look-up per byte. Anywhere but x86 this file holds no kernels.

#include "core/byte_kernels_parts.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace byte_kernels {
namespace {

// Where in 16 bytes plain data stops (bits 0-15: a CR, LF or NUL, or the byte
// `fourth`: Ctrl-Z, or CR again when Ctrl-Z is data), and where the CRs (bits
// 16-31) and the LFs (bits 32-47) are.
inline std::uint64_t stops_16(const std::uint8_t* at, __m128i fourth) {
  const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i cr = _mm_cmpeq_epi8(w, _mm_set1_epi8(kCr));
  const __m128i lf = _mm_cmpeq_epi8(w, _mm_set1_epi8(kLf));
  const __m128i hits =
      _mm_or_si128(_mm_or_si128(cr, lf),
                   _mm_or_si128(_mm_cmpeq_epi8(w, _mm_setzero_si128()), _mm_cmpeq_epi8(w, fourth)));
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(cr))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lf))) << 32;
}

void sse2_stop_bits(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops, std::uint64_t* bits,
                    std::uint64_t* cr_bits, std::uint64_t* lf_bits) {
  const __m128i fourth = _mm_set1_epi8(static_cast<char>(ctrl_z_stops ? kCtrlZ : kCr));
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    std::uint64_t stops = 0;
    std::uint64_t crs = 0;
    std::uint64_t lfs = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const std::uint64_t got = stops_16(p + i + 16 * k, fourth);
      stops |= (got & 0xFFFF) << (16 * k);
      crs |= (got >> 16 & 0xFFFF) << (16 * k);
      lfs |= (got >> 32 & 0xFFFF) << (16 * k);
    }
    bits[i / 64] = stops;
    cr_bits[i / 64] = crs;
    lf_bits[i / 64] = lfs;
  }
  scalar_stop_bits_from(p, n, ctrl_z_stops, bits, cr_bits, lf_bits, i);
}

// The high bit of each byte is what the byte mask gathers.
std::size_t sse2_ascii_run(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const auto mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i))));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return scalar_ascii_run_from(p, n, i);
}

std::size_t sse2_first_break(const std::uint8_t* p, std::size_t n, ByteBreaks breaks) {
  // A value of 0 stands for none: it then looks for the other value again.
  const __m128i a = _mm_set1_epi8(static_cast<char>(breaks.a != 0 ? breaks.a : breaks.b));
  const __m128i b = _mm_set1_epi8(static_cast<char>(breaks.b != 0 ? breaks.b : breaks.a));
  const bool values = breaks.a != 0 || breaks.b != 0;
  const unsigned values_mask = values ? 0xFFFF : 0;
  const unsigned high_mask = breaks.high ? 0xFFFF : 0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const auto equal = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(w, a), _mm_cmpeq_epi8(w, b))));
    const unsigned mask =
        (equal & values_mask) | (static_cast<unsigned>(_mm_movemask_epi8(w)) & high_mask);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return scalar_first_break_from(p, n, breaks, i);
}

std::size_t sse2_read_forms(const std::uint8_t* forms, const std::uint8_t* p, std::size_t n,
                            std::uint8_t* out, std::size_t& written) {
  auto masks = [](const std::uint8_t* at) {
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    FormMasks m{};
    m.high = static_cast<std::uint32_t>(_mm_movemask_epi8(w));
    if (m.high == 0) return m;
    auto mask = [](__m128i v) { return static_cast<std::uint32_t>(_mm_movemask_epi8(v)); };
    m.later = mask(_mm_cmpeq_epi8(_mm_and_si128(w, _mm_set1_epi8(static_cast<char>(0xC0))),
                                  _mm_set1_epi8(static_cast<char>(0x80))));
    // C2 to DF, compared as signed bytes: above C1 and below E0.
    m.two = mask(_mm_and_si128(_mm_cmpgt_epi8(w, _mm_set1_epi8(static_cast<char>(0xC1))),
                               _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(0xE0)), w)));
    m.three = mask(_mm_cmpeq_epi8(w, _mm_set1_epi8(static_cast<char>(0xE2))));
    return m;
  };
  return vector_read_forms<16>(forms, p, n, out, written, masks);
}

}  // namespace

const KernelSet* sse2_kernel_set() {
  static constexpr KernelSet kSet{sse2_stop_bits, sse2_ascii_run, sse2_first_break,
                                  scalar_translate, sse2_read_forms};
  return &kSet;
}

}  // namespace byte_kernels

#else

namespace byte_kernels {
const KernelSet* sse2_kernel_set() {
  return nullptr;
}
}  // namespace byte_kernels

#endif

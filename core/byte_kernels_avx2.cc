// The 256-bit form of the scans (stop_bits, ascii_run, first_break) and of
// the UTF-8 reading (read_cp437_forms). Its translation is the scalar one: a
// 32-byte translation (the 256-entry look-up as 16 shuffles, results of other
// lengths placed by arithmetic) measured slower than the table look-up per
// byte on every text of the benchmark. The build compiles this file with AVX2
// on x86-64; anywhere else it holds no kernels.

#include "core/byte_kernels_parts.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace byte_kernels {
namespace {

void avx2_stop_bits(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops, std::uint64_t* bits,
                    std::uint64_t* cr_bits, std::uint64_t* lf_bits) {
  const __m256i fourth = _mm256_set1_epi8(static_cast<char>(ctrl_z_stops ? kCtrlZ : kCr));
  auto mask_64 = [](__m256i low, __m256i high) {
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low))) |
           static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 32));
    const __m256i cr0 = _mm256_cmpeq_epi8(w0, _mm256_set1_epi8(kCr));
    const __m256i cr1 = _mm256_cmpeq_epi8(w1, _mm256_set1_epi8(kCr));
    const __m256i lf0 = _mm256_cmpeq_epi8(w0, _mm256_set1_epi8(kLf));
    const __m256i lf1 = _mm256_cmpeq_epi8(w1, _mm256_set1_epi8(kLf));
    const __m256i more0 = _mm256_or_si256(_mm256_cmpeq_epi8(w0, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi8(w0, fourth));
    const __m256i more1 = _mm256_or_si256(_mm256_cmpeq_epi8(w1, _mm256_setzero_si256()),
                                          _mm256_cmpeq_epi8(w1, fourth));
    cr_bits[i / 64] = mask_64(cr0, cr1);
    lf_bits[i / 64] = mask_64(lf0, lf1);
    bits[i / 64] = mask_64(_mm256_or_si256(_mm256_or_si256(cr0, lf0), more0),
                           _mm256_or_si256(_mm256_or_si256(cr1, lf1), more1));
  }
  scalar_stop_bits_from(p, n, ctrl_z_stops, bits, cr_bits, lf_bits, i);
}

std::size_t avx2_ascii_run(const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const auto mask = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i))));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return scalar_ascii_run_from(p, n, i);
}

std::size_t avx2_first_break(const std::uint8_t* p, std::size_t n, ByteBreaks breaks) {
  // A value of 0 stands for none: it then looks for the other value again.
  const __m256i a = _mm256_set1_epi8(static_cast<char>(breaks.a != 0 ? breaks.a : breaks.b));
  const __m256i b = _mm256_set1_epi8(static_cast<char>(breaks.b != 0 ? breaks.b : breaks.a));
  const unsigned values_mask = breaks.a != 0 || breaks.b != 0 ? 0xFFFFFFFF : 0;
  const unsigned high_mask = breaks.high ? 0xFFFFFFFF : 0;
  std::size_t i = 0;
  for (; i + 32 <= n; i += 32) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    const auto equal = static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(w, a), _mm256_cmpeq_epi8(w, b))));
    const unsigned mask =
        (equal & values_mask) | (static_cast<unsigned>(_mm256_movemask_epi8(w)) & high_mask);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask));
  }
  return scalar_first_break_from(p, n, breaks, i);
}

std::size_t avx2_read_forms(const std::uint8_t* forms, const std::uint8_t* p, std::size_t n,
                            std::uint8_t* out, std::size_t& written) {
  auto masks = [](const std::uint8_t* at) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    FormMasks m{};
    m.high = static_cast<std::uint32_t>(_mm256_movemask_epi8(w));
    if (m.high == 0) return m;
    auto mask = [](__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); };
    m.later = mask(_mm256_cmpeq_epi8(_mm256_and_si256(w, _mm256_set1_epi8(static_cast<char>(0xC0))),
                                     _mm256_set1_epi8(static_cast<char>(0x80))));
    // C2 to DF, compared as signed bytes: above C1 and below E0.
    m.two = mask(_mm256_and_si256(_mm256_cmpgt_epi8(w, _mm256_set1_epi8(static_cast<char>(0xC1))),
                                  _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xE0)), w)));
    m.three = mask(_mm256_cmpeq_epi8(w, _mm256_set1_epi8(static_cast<char>(0xE2))));
    return m;
  };
  return vector_read_forms<32>(forms, p, n, out, written, masks);
}

}  // namespace

const KernelSet* avx2_kernel_set() {
  static constexpr KernelSet kSet{avx2_stop_bits, avx2_ascii_run, avx2_first_break,
                                  scalar_translate, avx2_read_forms};
  return &kSet;
}

}  // namespace byte_kernels

#else

namespace byte_kernels {
const KernelSet* avx2_kernel_set() {
  return nullptr;
}
}  // namespace byte_kernels

#endif

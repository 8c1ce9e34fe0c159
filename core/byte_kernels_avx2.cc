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

// The masks of a chunk of 32 bytes (see FormMasks).
inline FormMasks avx2_form_masks(__m256i w) {
  auto mask = [](__m256i v) { return static_cast<std::uint32_t>(_mm256_movemask_epi8(v)); };
  FormMasks m{};
  m.high = mask(w);
  m.later = mask(_mm256_cmpeq_epi8(_mm256_and_si256(w, _mm256_set1_epi8(static_cast<char>(0xC0))),
                                   _mm256_set1_epi8(static_cast<char>(0x80))));
  // C2 to DF, compared as signed bytes: above C1 and below E0.
  m.two = mask(_mm256_and_si256(_mm256_cmpgt_epi8(w, _mm256_set1_epi8(static_cast<char>(0xC1))),
                                _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(0xE0)), w)));
  m.three = mask(_mm256_cmpeq_epi8(w, _mm256_set1_epi8(static_cast<char>(0xE2))));
  return m;
}

// For each mask of the continuation bytes among 8 bytes, the shuffle that
// packs the other bytes to the front, in order: `low` for bytes 0-7 of a
// 128-bit lane, `high` for bytes 8-15.
struct PackShuffles {
  std::uint64_t low[256];
  std::uint64_t high[256];
};

constexpr PackShuffles make_pack_shuffles() {
  PackShuffles t{};
  for (unsigned later = 0; later < 256; ++later) {
    unsigned put = 0;
    for (unsigned b = 0; b < 8; ++b) {
      if ((later >> b & 1) != 0) continue;
      t.low[later] |= std::uint64_t{b} << (8 * put);
      t.high[later] |= std::uint64_t{b + 8} << (8 * put);
      ++put;
    }
    // The places past the kept bytes take a copy of the half's first byte:
    // scratch.
    for (; put < 8; ++put) t.high[later] |= std::uint64_t{8} << (8 * put);
  }
  return t;
}

constexpr PackShuffles kPackShuffles = make_pack_shuffles();

// The table entry of U+00E9, a character code page 437 holds.
constexpr std::uint16_t kSomeForm = 0xE9;

// read_cp437_forms by chunks of 32 bytes with no loop over the characters but
// for the table look-ups: the chunk without its continuation bytes (taken out
// by shuffles of 8 bytes at a time) goes to the output, and then each lead's
// byte over it, looked up by an index made for every byte (as if each were a
// lead) by vector arithmetic from the chunk and the chunks one and two bytes
// on. The output's length is a count of the bits of the masks, so that nothing
// of one chunk waits for the look-ups of the one before.
std::size_t avx2_read_forms(const std::uint8_t* forms, const std::uint8_t* p, std::size_t n,
                            std::uint8_t* out, std::size_t& written) {
  const __m256i low_six = _mm256_set1_epi8(0x3F);
  const __m256i low_two = _mm256_set1_epi8(0x03);
  std::size_t i = 0;
  std::size_t k = 0;
  // The chunks one and two bytes on are read too.
  while (i + 34 <= n) {
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
    if (_mm256_movemask_epi8(w) == 0) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), w);
      k += 32;
      i += 32;
      continue;
    }
    const FormMasks m = avx2_form_masks(w);
    ChunkReach reach = chunk_reach<32>(m);
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 1));
    const __m256i w2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i + 2));
    // The entry of a 2-byte form: (lead & 1F) << 6 | (second & 3F); of an E2
    // form: 2048 + ((second & 3F) << 6 | (third & 3F)); as low and high bytes.
    // The 16-bit shifts move no bit across a byte: each is masked first.
    const __m256i two_low = _mm256_or_si256(_mm256_and_si256(w1, low_six),
                                            _mm256_slli_epi16(_mm256_and_si256(w, low_two), 6));
    const __m256i two_high = _mm256_srli_epi16(_mm256_and_si256(w, _mm256_set1_epi8(0x1C)), 2);
    const __m256i three_low = _mm256_or_si256(_mm256_and_si256(w2, low_six),
                                              _mm256_slli_epi16(_mm256_and_si256(w1, low_two), 6));
    const __m256i three_high = _mm256_add_epi8(
        _mm256_set1_epi8(0x08), _mm256_srli_epi16(_mm256_and_si256(w1, _mm256_set1_epi8(0x3C)), 2));
    const __m256i is_three = _mm256_cmpeq_epi8(w, _mm256_set1_epi8(static_cast<char>(0xE2)));
    // In the order of the bytes once the 64-bit quarters are 0 2 1 3, so that
    // the interleaving within each 128-bit lane gives entries 0-15 and 16-31.
    const __m256i low =
        _mm256_permute4x64_epi64(_mm256_blendv_epi8(two_low, three_low, is_three), 0xD8);
    const __m256i high =
        _mm256_permute4x64_epi64(_mm256_blendv_epi8(two_high, three_high, is_three), 0xD8);
    // Entry 32 is that of a form code page 437 holds (U+00E9), for the steps
    // past the last form.
    alignas(32) std::uint16_t index[48];
    index[32] = kSomeForm;
    _mm256_store_si256(reinterpret_cast<__m256i*>(index), _mm256_unpacklo_epi8(low, high));
    _mm256_store_si256(reinterpret_cast<__m256i*>(index + 16), _mm256_unpackhi_epi8(low, high));
    // The chunk without its continuation bytes, 8 bytes at a time.
    const std::uint32_t later = m.later;
    const __m256i shuffle =
        _mm256_set_epi64x(static_cast<long long>(kPackShuffles.high[later >> 24]),
                          static_cast<long long>(kPackShuffles.low[later >> 16 & 0xFF]),
                          static_cast<long long>(kPackShuffles.high[later >> 8 & 0xFF]),
                          static_cast<long long>(kPackShuffles.low[later & 0xFF]));
    const __m256i packed = _mm256_shuffle_epi8(w, shuffle);
    const __m128i first = _mm256_castsi256_si128(packed);
    const __m128i second = _mm256_extracti128_si256(packed, 1);
    // How many bytes before byte `at` of the chunk are no continuation bytes.
    const auto kept = [&](unsigned at) {
      return static_cast<std::size_t>(
          __builtin_popcount(~later & static_cast<std::uint32_t>((std::uint64_t{1} << at) - 1)));
    };
    const auto put = [](std::uint8_t* to, long long eight) { std::memcpy(to, &eight, 8); };
    put(out + k, _mm_cvtsi128_si64(first));
    put(out + k + kept(8), _mm_extract_epi64(first, 1));
    put(out + k + kept(16), _mm_cvtsi128_si64(second));
    put(out + k + kept(24), _mm_extract_epi64(second, 1));
    // Then each lead's byte over the lead in the output: stores only, which
    // nothing reads back. The first six forms are looked up with no branch on
    // how many there are (the count changes from chunk to chunk, at random): a
    // step past the last form finds byte 32, looks up entry 32 and stores past
    // this chunk's output, where the next chunk's output goes.
    std::uint64_t walk = (std::uint64_t{m.two} | m.three) & ((std::uint64_t{1} << reach.end) - 1);
    const auto step = [&] {
      const auto at = static_cast<unsigned>(__builtin_ctzll(walk | std::uint64_t{1} << 32));
      walk &= walk - 1;
      const std::uint8_t b = forms[index[at]];
      // A form whose character code page 437 lacks ends the reading there.
      if (b == 0) {
        reach = {at, true};
        return false;
      }
      out[k + kept(at)] = b;
      return true;
    };
    constexpr int kSteps = 6;
    bool going = true;
#pragma GCC unroll 6
    for (int count = 0; count < kSteps; ++count) going = going && step();
    while (going && walk != 0) going = step();
    k += kept(static_cast<unsigned>(reach.end));
    i += reach.end;
    if (reach.stops) {
      written = k;
      return i;
    }
  }
  return scalar_read_forms_from(forms, p, n, out, written, i, k);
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

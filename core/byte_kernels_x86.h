#pragma once

// The 16-byte steps of the vector translation, which the AVX2 file uses for
// the halves of its vectors and for the ends of its input. Needs SSSE3 (the
// byte shuffle), which every processor with AVX2 has.

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/byte_kernels_parts.h"

namespace byte_kernels {
namespace {

// Sixteen bytes looked up in the one-byte tables: `bytes` holds each byte's
// one-byte result (the sentinel where it has none), bit i of `single` says
// whether byte i has one.
struct Lookup16 {
  __m128i bytes;
  unsigned single;
};

// b where the high bit of the byte of `mask` is set, else a.
inline __m128i select_16(__m128i a, __m128i b, __m128i mask) {
#if defined(__SSE4_1__)
  return _mm_blendv_epi8(a, b, mask);
#else
  const __m128i m = _mm_cmpgt_epi8(_mm_setzero_si128(), mask);
  return _mm_or_si128(_mm_and_si128(m, b), _mm_andnot_si128(m, a));
#endif
}

// The 256-entry look-up as 16 shuffles of the rows by the low nibble. Rows h
// and h + 8 are told apart by the high bit, which makes a shuffle give 0; then
// bits 4, 5 and 6 choose among the eight pairs, each moved up to the high bit
// that the selects test (a 16-bit shift keeps bits 4 to 7 in their byte).
inline __m128i one_byte_results_16(const TranslateTables& t, __m128i x) {
  const __m128i x_high = _mm_xor_si128(x, _mm_set1_epi8(-128));
  __m128i pair[8];
  for (std::size_t h = 0; h < 8; ++h) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(t.single + 16 * h));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(t.single + 16 * h + 128));
    pair[h] = _mm_or_si128(_mm_shuffle_epi8(low, x), _mm_shuffle_epi8(high, x_high));
  }
  const __m128i bit4 = _mm_slli_epi16(x, 3);
  const __m128i bit5 = _mm_slli_epi16(x, 2);
  const __m128i bit6 = _mm_slli_epi16(x, 1);
  const __m128i q0 = select_16(pair[0], pair[1], bit4);
  const __m128i q1 = select_16(pair[2], pair[3], bit4);
  const __m128i q2 = select_16(pair[4], pair[5], bit4);
  const __m128i q3 = select_16(pair[6], pair[7], bit4);
  return select_16(select_16(q0, q1, bit5), select_16(q2, q3, bit5), bit6);
}

inline Lookup16 lookup_16(const TranslateTables& t, __m128i x) {
  const __m128i bytes = one_byte_results_16(t, x);
  const __m128i marked =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(t.sentinel))),
                   _mm_cmpeq_epi8(bytes, _mm_set1_epi8(static_cast<char>(t.drop_sentinel))));
  return {bytes, ~static_cast<unsigned>(_mm_movemask_epi8(marked)) & 0xffff};
}

// The shuffle indexes that move byte j of a vector to its start, zeros after:
// the 16 bytes from entry j on (j up to 16).
alignas(32) constexpr std::uint8_t kShiftDown[32] = {
    0,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12,   13,   14,   15,
    0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

inline __m128i shift_down(__m128i v, unsigned j) {
  return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kShiftDown + j)));
}

inline void store_16(std::uint8_t* out, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
}

// Writes the results of the `count` bytes in[0, count) (count <= 16), looked up
// as `got`, at `out` and returns the new end. Lanes from `count` on must be
// flagged as one-byte results; they are written as scratch and taken back.
//
// Runs of one-byte results go out as whole 16-byte stores. Text is mostly such
// runs broken by a byte or two of other lengths, at places and of lengths that
// vary from byte to byte, which branches would guess wrong: so up to two such
// bytes are placed by arithmetic alone (a missing one as a result of no bytes),
// and only more take a branch, to the scalar table.
template <bool kPackable>
inline std::uint8_t* put_16(const TranslateTables& t, const std::uint8_t* in, Lookup16 got,
                            unsigned count, std::uint8_t* out) {
  unsigned others = ~got.single & 0xffff;
  if (others == 0) {
    store_16(out, got.bytes);
    return out + count;
  }
  const unsigned past_end = 16 - count;
  if constexpr (kPackable) {
    const unsigned rest = others & (others - 1);
    if ((rest & (rest - 1)) != 0) return scalar_translate_run<true>(t, in, count, out);
    const auto k1 = static_cast<unsigned>(__builtin_ctz(others | 0x10000));  // 16: none
    const auto k2 = static_cast<unsigned>(__builtin_ctz(rest | 0x10000));
    const bool one = others != 0;
    const bool two = rest != 0;
    const std::uint8_t b1 = *(one ? in + k1 : &t.sentinel);
    const std::uint8_t b2 = *(two ? in + k2 : &t.sentinel);
    store_16(out, got.bytes);
    out += k1;
    std::memcpy(out, &t.packed[b1], sizeof(std::uint64_t));
    out += one ? t.short_length[b1] : 0;
    store_16(out, shift_down(got.bytes, one ? k1 + 1 : 16));
    out += one ? k2 - k1 - 1 : 0;
    std::memcpy(out, &t.packed[b2], sizeof(std::uint64_t));
    out += two ? t.short_length[b2] : 0;
    store_16(out, shift_down(got.bytes, two ? k2 + 1 : 16));
    out += two ? 15 - k2 : 0;
    return out - past_end;
  } else {
    unsigned j = 0;  // the next byte to write
    for (;;) {
      const auto k = static_cast<unsigned>(__builtin_ctz(others | 0x10000));
      if (k > j) {
        store_16(out, shift_down(got.bytes, j));
        out += k - j;
      }
      if (k == 16) return out - past_end;
      out = put_result<false>(t, in[k], out);
      others &= others - 1;
      j = k + 1;
    }
  }
}

// One-byte results for the lanes past `count`, so that put_16 passes them.
inline unsigned past_count(unsigned count) {
  return (0xffffu << count) & 0xffff;
}

// The last `count` bytes of in[0, n) (count < 16, n >= 16): the 16 bytes that
// end at n are loaded, the ones done already moved out.
template <bool kPackable>
inline std::uint8_t* put_tail_16(const TranslateTables& t, const std::uint8_t* in, std::size_t n,
                                 unsigned count, std::uint8_t* out) {
  const __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + n - 16));
  Lookup16 got = lookup_16(t, shift_down(last, 16 - count));
  got.single |= past_count(count);
  return put_16<kPackable>(t, in + n - count, got, count, out);
}

// A whole input of fewer than 16 bytes, which no vector load may cover: one
// jump into a row of scalar look-ups, instead of a loop whose end is guessed.
template <bool kPackable>
inline std::uint8_t* put_short(const TranslateTables& t, const std::uint8_t* in, std::size_t n,
                               std::uint8_t* out) {
  const std::uint8_t* end = in + n;
  switch (n) {
    case 15:
      out = put_result<kPackable>(t, end[-15], out);
      [[fallthrough]];
    case 14:
      out = put_result<kPackable>(t, end[-14], out);
      [[fallthrough]];
    case 13:
      out = put_result<kPackable>(t, end[-13], out);
      [[fallthrough]];
    case 12:
      out = put_result<kPackable>(t, end[-12], out);
      [[fallthrough]];
    case 11:
      out = put_result<kPackable>(t, end[-11], out);
      [[fallthrough]];
    case 10:
      out = put_result<kPackable>(t, end[-10], out);
      [[fallthrough]];
    case 9:
      out = put_result<kPackable>(t, end[-9], out);
      [[fallthrough]];
    case 8:
      out = put_result<kPackable>(t, end[-8], out);
      [[fallthrough]];
    case 7:
      out = put_result<kPackable>(t, end[-7], out);
      [[fallthrough]];
    case 6:
      out = put_result<kPackable>(t, end[-6], out);
      [[fallthrough]];
    case 5:
      out = put_result<kPackable>(t, end[-5], out);
      [[fallthrough]];
    case 4:
      out = put_result<kPackable>(t, end[-4], out);
      [[fallthrough]];
    case 3:
      out = put_result<kPackable>(t, end[-3], out);
      [[fallthrough]];
    case 2:
      out = put_result<kPackable>(t, end[-2], out);
      [[fallthrough]];
    case 1:
      out = put_result<kPackable>(t, end[-1], out);
      [[fallthrough]];
    default:
      break;
  }
  return out;
}

}  // namespace
}  // namespace byte_kernels

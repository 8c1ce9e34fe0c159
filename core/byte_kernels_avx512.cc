// The 512-bit form of the translation and of the line scan (stop_bits), for
// processors with AVX-512 BW, VL, VBMI and VBMI2; the other scans are the
// 256-bit ones, and the level's UTF-8 reading is byte_kernels_forms_avx512's.
// The build compiles this file with those instruction sets on x86-64;
// anywhere else it holds no kernels.
//
// The translation takes 64 bytes at a time. Each byte's first result byte and
// its length (4 standing for 4 and more) are looked up in 256-entry tables
// held in four registers each: a two-table byte permutation (vpermi2b) reads
// 128 entries by the low seven bits, and bit 7 chooses between the two halves.
// Where every result of the 64 is one byte, the looked-up bytes are the
// output, one store; where some have none, the others are packed together by
// byte compaction (vpcompressb) and stored. Where all are 3 bytes or shorter
// and a few longer (dusmeri's half blocks and box drawing), each is spread
// over three bytes of three vectors and those inside its length packed. A
// result of 4 bytes and more (a brace name) or a chunk with a single longer
// one (the CR LF of a line end) takes the scalar step: the one-byte results
// before it are packed and stored, it is stored after them, and the chunk goes
// on past it with the same registers, so that a text with a long result every
// twenty bytes or so still moves by vectors. A chunk with many of them (UTF-8
// of the graphics characters and colour codes) and the rest of its run go the
// scalar way. Every store is a whole vector or word at the place the output
// has reached, so the bytes past it are scratch, overwritten by the next
// store, within kTranslateSlack.

#include "core/byte_kernels_parts.h"

#if defined(__AVX512F__) && defined(__AVX512BW__) && defined(__AVX512VL__) && \
    defined(__AVX512VBMI__) && defined(__AVX512VBMI2__)

#include <immintrin.h>

namespace byte_kernels {
namespace {

// The bits of the first `count` bytes of a chunk (count below 64).
inline __mmask64 first_bytes(std::size_t count) {
  return (std::uint64_t{1} << count) - 1;
}

inline std::size_t bit_count(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_popcountll(bits));
}

inline std::size_t first_bit(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits));
}

void avx512_stop_bits(const std::uint8_t* p, std::size_t n, bool ctrl_z_stops, std::uint64_t* bits,
                      std::uint64_t* cr_bits, std::uint64_t* lf_bits) {
  const __m512i cr = _mm512_set1_epi8(kCr);
  const __m512i lf = _mm512_set1_epi8(kLf);
  const __m512i fourth = _mm512_set1_epi8(static_cast<char>(ctrl_z_stops ? kCtrlZ : kCr));
  auto mark = [&](std::size_t i, __m512i w, __mmask64 valid) {
    const __mmask64 crs = _mm512_cmpeq_epi8_mask(w, cr) & valid;
    const __mmask64 lfs = _mm512_cmpeq_epi8_mask(w, lf) & valid;
    const __mmask64 more = _mm512_testn_epi8_mask(w, w) | _mm512_cmpeq_epi8_mask(w, fourth);
    cr_bits[i / 64] = crs;
    lf_bits[i / 64] = lfs;
    bits[i / 64] = (crs | lfs | more) & valid;
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) mark(i, _mm512_loadu_si512(p + i), ~__mmask64{0});
  if (i < n) {
    // A masked load reads only the bytes inside p[0, n).
    const __mmask64 valid = first_bytes(n - i);
    mark(i, _mm512_maskz_loadu_epi8(valid, p + i), valid);
  }
}

// Past this many longer results in a chunk (of 4 bytes and more among them),
// the chunk and the rest of the run go the scalar way: each longer one costs
// a packing, a store and a bit search more than the scalar step alone, and a
// text with so many (UTF-8 of graphics and colour codes) keeps them up.
constexpr std::size_t kDenseLongs = 8;

// From this many results of 2 and 3 bytes in a chunk (and none longer), the
// chunk is spread and packed (see VectorTranslation::spread) rather than
// stepped through.
constexpr std::size_t kSpreadLongs = 2;

// Where byte k of the 192 bytes of a spread chunk comes from: the result of
// byte index[k / 64][k % 64] of the chunk, its byte slot[..] (0 to 2); the bits
// of the bytes that are its second and third.
struct SpreadPlaces {
  std::uint8_t index[3][64];
  std::uint8_t slot[3][64];
  std::uint64_t second[3];
  std::uint64_t third[3];
};

constexpr SpreadPlaces make_spread_places() {
  SpreadPlaces places{};
  for (std::size_t k = 0; k < 192; ++k) {
    places.index[k / 64][k % 64] = static_cast<std::uint8_t>(k / 3);
    places.slot[k / 64][k % 64] = static_cast<std::uint8_t>(k % 3);
    if (k % 3 == 1) places.second[k / 64] |= std::uint64_t{1} << (k % 64);
    if (k % 3 == 2) places.third[k / 64] |= std::uint64_t{1} << (k % 64);
  }
  return places;
}

alignas(64) constexpr SpreadPlaces kSpread = make_spread_places();

// The translation of one form (see TranslateForm). A longer result alone is
// its word, stored whole and advanced over by its length, or, for the general
// form, copied from the data; a chunk of many goes the scalar way of the form.
template <TranslateForm kForm>
class VectorTranslation {
 public:
  explicit VectorTranslation(const TranslateTables& t)
      : tables_(t),
        words_(t.word),
        short_lengths_(t.short_length),
        data_(t.data),
        offsets_(t.offset),
        lengths_(t.length),
        first0_(_mm512_loadu_si512(t.first_byte)),
        first1_(_mm512_loadu_si512(t.first_byte + 64)),
        first2_(_mm512_loadu_si512(t.first_byte + 128)),
        first3_(_mm512_loadu_si512(t.first_byte + 192)),
        kind0_(_mm512_loadu_si512(t.kind)),
        kind1_(_mm512_loadu_si512(t.kind + 64)),
        kind2_(_mm512_loadu_si512(t.kind + 128)),
        kind3_(_mm512_loadu_si512(t.kind + 192)) {}

  // Whether a chunk had more than kDenseLongs longer results.
  bool went_dense() const { return dense_; }
  std::uint8_t* scalar(const std::uint8_t* p, std::size_t count, std::uint8_t* out) const {
    return dense(p, count, out);
  }

  // The results of the chunk at p, whose bytes are `w` where `valid` (the
  // others are 0 and left out), stored at `out`; returns where they end.
  [[gnu::always_inline]] inline std::uint8_t* chunk(const std::uint8_t* p, __m512i w,
                                                    __mmask64 valid, std::uint8_t* out) {
    const __mmask64 high = _mm512_movepi8_mask(w);
    const __m512i first =
        _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(first0_, w, first1_),
                               _mm512_permutex2var_epi8(first2_, w, first3_));
    const __m512i kind = _mm512_mask_blend_epi8(high, _mm512_permutex2var_epi8(kind0_, w, kind1_),
                                                _mm512_permutex2var_epi8(kind2_, w, kind3_));
    const __mmask64 ones = _mm512_cmpeq_epi8_mask(kind, _mm512_set1_epi8(1)) & valid;
    if (ones == valid) {
      _mm512_storeu_si512(out, first);
      return out + bit_count(valid);
    }
    std::uint64_t longs = _mm512_cmpgt_epu8_mask(kind, _mm512_set1_epi8(1)) & valid;
    if (longs == 0) {
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(ones, first));
      return out + bit_count(ones);
    }
    const std::size_t long_count = bit_count(longs);
    if (long_count >= kSpreadLongs &&
        (_mm512_cmpgt_epu8_mask(kind, _mm512_set1_epi8(3)) & valid) == 0) {
      return spread(w, high, first, _mm512_maskz_mov_epi8(valid, kind), out);
    }
    if (long_count > kDenseLongs) {
      dense_ = true;
      return dense(p, bit_count(valid), out);
    }
    // The one-byte results from `from` on, up to each longer one; then it.
    std::uint64_t from = ~std::uint64_t{0};
    while (longs != 0) {
      const std::size_t at = first_bit(longs);
      const std::uint64_t up_to = (std::uint64_t{2} << at) - 1;  // bits 0 to at
      const __mmask64 part = ones & from & (up_to >> 1);
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(part, first));
      out = put(p[at], out + bit_count(part));
      from = ~up_to;
      longs &= longs - 1;
    }
    const __mmask64 rest = ones & from;
    _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(rest, first));
    return out + bit_count(rest);
  }

 private:
  // The scalar step: one byte's whole result at `out`.
  [[gnu::always_inline]] inline std::uint8_t* put(std::uint8_t b, std::uint8_t* out) const {
    if constexpr (kForm == TranslateForm::general) {
      std::memcpy(out, data_ + offsets_[b], lengths_[b]);
      return out + lengths_[b];
    } else {
      std::memcpy(out, words_ + b, sizeof(std::uint64_t));
      return out + short_lengths_[b];
    }
  }

  // A chunk whose results are all 3 bytes or shorter (`length` of each, 0 for
  // the bytes left out), with more longer ones than the steps between them
  // pay for: each result spread over three bytes of 192 (its second and third
  // bytes looked up as the first), and the bytes inside its length packed
  // together, in three vectors of 64.
  [[gnu::always_inline]] inline std::uint8_t* spread(__m512i w, __mmask64 high, __m512i first,
                                                     __m512i length, std::uint8_t* out) const {
    const __m512i second = look_up(tables_.second_byte, w, high);
    const __m512i third = look_up(tables_.third_byte, w, high);
#pragma GCC unroll 3
    for (std::size_t v = 0; v < 3; ++v) {
      const __m512i index = _mm512_loadu_si512(kSpread.index[v]);
      __m512i bytes = permute(index, first);
      bytes = _mm512_mask_permutexvar_epi8(bytes, kSpread.second[v], index, second);
      bytes = _mm512_mask_permutexvar_epi8(bytes, kSpread.third[v], index, third);
      const __mmask64 inside =
          _mm512_cmpgt_epu8_mask(permute(index, length), _mm512_loadu_si512(kSpread.slot[v]));
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(inside, bytes));
      out += bit_count(inside);
    }
    return out;
  }

  // The bytes of `v` by `index` (each below 64). As the two-table form with
  // one table twice: GCC 12 warns falsely of the one-table form's undefined
  // vector when inlined.
  static __m512i permute(__m512i index, __m512i v) {
    return _mm512_permutex2var_epi8(v, index, v);
  }

  // A 256-entry table of bytes from memory, looked up by the bytes of `w`.
  static __m512i look_up(const std::uint8_t* table, __m512i w, __mmask64 high) {
    return _mm512_mask_blend_epi8(
        high,
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table), w, _mm512_loadu_si512(table + 64)),
        _mm512_permutex2var_epi8(_mm512_loadu_si512(table + 128), w,
                                 _mm512_loadu_si512(table + 192)));
  }

  // The scalar translation of p[0, count) at `out`.
  std::uint8_t* dense(const std::uint8_t* p, std::size_t count, std::uint8_t* out) const {
    if constexpr (kForm == TranslateForm::word3) {
      return scalar_translate_words<WordLength::top_byte, std::uint32_t>(tables_, p, count, out);
    } else if constexpr (kForm == TranslateForm::word7) {
      return scalar_translate_words<WordLength::top_byte>(tables_, p, count, out);
    } else if constexpr (kForm == TranslateForm::word8) {
      return scalar_translate_words<WordLength::biased_top_byte>(tables_, p, count, out);
    } else if constexpr (kForm == TranslateForm::word_and_length) {
      return scalar_translate_words<WordLength::table>(tables_, p, count, out);
    } else {
      return scalar_translate_general(tables_, p, count, out);
    }
  }

  const TranslateTables& tables_;
  bool dense_ = false;
  const std::uint64_t* words_;
  const std::uint8_t* short_lengths_;
  const char* data_;
  const std::uint32_t* offsets_;
  const std::uint32_t* lengths_;
  __m512i first0_, first1_, first2_, first3_;
  __m512i kind0_, kind1_, kind2_, kind3_;
};

template <TranslateForm kForm>
std::size_t avx512_translate_form(const TranslateTables& t, const std::uint8_t* in, std::size_t n,
                                  std::uint8_t* out) {
  VectorTranslation<kForm> translation(t);
  std::uint8_t* at = out;
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    at = translation.chunk(in + i, _mm512_loadu_si512(in + i), ~__mmask64{0}, at);
    // A text as dense in longer results as that is most likely so through
    // the rest of the run: the rest goes the scalar way.
    if (translation.went_dense()) {
      return static_cast<std::size_t>(translation.scalar(in + i + 64, n - i - 64, at) - out);
    }
  }
  if (i < n) {
    // A masked load reads only the bytes inside in[0, n).
    const __mmask64 valid = first_bytes(n - i);
    at = translation.chunk(in + i, _mm512_maskz_loadu_epi8(valid, in + i), valid, at);
  }
  return static_cast<std::size_t>(at - out);
}

std::size_t avx512_translate(const TranslateTables& t, const std::uint8_t* in, std::size_t n,
                             std::uint8_t* out) {
  switch (t.form) {
    case TranslateForm::word3:
      return avx512_translate_form<TranslateForm::word3>(t, in, n, out);
    case TranslateForm::word7:
      return avx512_translate_form<TranslateForm::word7>(t, in, n, out);
    case TranslateForm::word8:
      return avx512_translate_form<TranslateForm::word8>(t, in, n, out);
    case TranslateForm::word_and_length:
      return avx512_translate_form<TranslateForm::word_and_length>(t, in, n, out);
    case TranslateForm::general:
      break;
  }
  return avx512_translate_form<TranslateForm::general>(t, in, n, out);
}

}  // namespace

const KernelSet* avx512_kernel_set() {
  // The ASCII scan and the scan for breaks are the 256-bit set's, which a
  // processor with these instructions has too: their 512-bit forms measured
  // no faster, as most of their runs are short. So is the UTF-8 reading here;
  // byte_kernels.cc puts the 512-bit one in its place.
  const KernelSet* const narrower = avx2_kernel_set();
  if (narrower == nullptr) return nullptr;
  static const KernelSet kSet{avx512_stop_bits, narrower->ascii_run, narrower->first_break,
                              avx512_translate, narrower->read_forms};
  return &kSet;
}

}  // namespace byte_kernels

#else

namespace byte_kernels {
const KernelSet* avx512_kernel_set() {
  return nullptr;
}
}  // namespace byte_kernels

#endif

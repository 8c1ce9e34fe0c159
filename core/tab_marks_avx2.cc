// The 256-bit form of tab_marks: 64 bytes a step as two vectors, each set of
// bytes by compares and a mask of their top bits. The build compiles this file
// with AVX2 on x86-64; anywhere else it holds no form.

#include "core/tab_marks_parts.h"

#if defined(__AVX2__)

#include <immintrin.h>

namespace tab_marks_forms {
namespace {

void avx2_marks(const std::uint8_t* p, std::size_t n, bool later, const TabMarks& marks) {
  const __m256i tab = _mm256_set1_epi8(9);
  const __m256i cr = _mm256_set1_epi8(13);
  const __m256i lf = _mm256_set1_epi8(10);
  const __m256i below_32 = _mm256_set1_epi8(31);
  // With `later`, the bytes 10xxxxxx; without, none (no byte and 0 is 0x80).
  const __m256i top_two = _mm256_set1_epi8(static_cast<char>(later ? 0xC0 : 0));
  const __m256i later_bits = _mm256_set1_epi8(static_cast<char>(0x80));
  std::uint64_t* const tabs = marks.tabs;
  std::uint64_t* const ends = marks.ends;
  std::uint64_t* const narrow = marks.narrow;
  auto step = [&](const std::uint8_t* at, std::size_t word) {
    auto mask = [](__m256i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(v)));
    };
    const __m256i w0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i w1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    auto both = [&](auto test) { return mask(test(w0)) | mask(test(w1)) << 32; };
    tabs[word] = both([&](__m256i w) { return _mm256_cmpeq_epi8(w, tab); });
    ends[word] = both([&](__m256i w) {
      return _mm256_or_si256(_mm256_cmpeq_epi8(w, cr), _mm256_cmpeq_epi8(w, lf));
    });
    narrow[word] = both([&](__m256i w) {
      return _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_max_epu8(w, below_32), below_32),
                             _mm256_cmpeq_epi8(_mm256_and_si256(w, top_two), later_bits));
    });
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) step(p + i, i / 64);
  vector_tab_marks_tail(p, n, marks, i, step);
}

}  // namespace

TabMarksFn avx2_tab_marks() {
  return avx2_marks;
}

}  // namespace tab_marks_forms

#else

namespace tab_marks_forms {
TabMarksFn avx2_tab_marks() {
  return nullptr;
}
}  // namespace tab_marks_forms

#endif

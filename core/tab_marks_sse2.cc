// The 128-bit form of tab_marks, in SSE2, which every x86-64 processor has: 64
// bytes a step as four vectors. Anywhere but x86 this file holds no form.

#include "core/tab_marks_parts.h"

#if defined(__SSE2__)

#include <emmintrin.h>

namespace tab_marks_forms {
namespace {

void sse2_marks(const std::uint8_t* p, std::size_t n, bool later, const TabMarks& marks) {
  const __m128i tab = _mm_set1_epi8(9);
  const __m128i cr = _mm_set1_epi8(13);
  const __m128i lf = _mm_set1_epi8(10);
  const __m128i below_32 = _mm_set1_epi8(31);
  // With `later`, the bytes 10xxxxxx; without, none (no byte and 0 is 0x80).
  const __m128i top_two = _mm_set1_epi8(static_cast<char>(later ? 0xC0 : 0));
  const __m128i later_bits = _mm_set1_epi8(static_cast<char>(0x80));
  std::uint64_t* const tabs = marks.tabs;
  std::uint64_t* const ends = marks.ends;
  std::uint64_t* const narrow = marks.narrow;
  auto step = [&](const std::uint8_t* at, std::size_t word) {
    __m128i w[4];
    for (std::size_t k = 0; k < 4; ++k) {
      w[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16 * k));
    }
    auto all = [&](auto test) {
      std::uint64_t bits = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        bits |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(test(w[k]))))
                << (16 * k);
      }
      return bits;
    };
    tabs[word] = all([&](__m128i v) { return _mm_cmpeq_epi8(v, tab); });
    ends[word] =
        all([&](__m128i v) { return _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)); });
    narrow[word] = all([&](__m128i v) {
      return _mm_or_si128(_mm_cmpeq_epi8(_mm_max_epu8(v, below_32), below_32),
                          _mm_cmpeq_epi8(_mm_and_si128(v, top_two), later_bits));
    });
  };
  std::size_t i = 0;
  for (; i + 64 <= n; i += 64) step(p + i, i / 64);
  vector_tab_marks_tail(p, n, marks, i, step);
}

}  // namespace

TabMarksFn sse2_tab_marks() {
  return sse2_marks;
}

}  // namespace tab_marks_forms

#else

namespace tab_marks_forms {
TabMarksFn sse2_tab_marks() {
  return nullptr;
}
}  // namespace tab_marks_forms

#endif

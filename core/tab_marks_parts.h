#pragma once

// Inside tab_marks: the entry point of each form, and the scalar steps that
// the vector forms fall back on. As in the byte kernels, the shared steps have
// internal linkage, one copy in each file with its own instruction set.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/tab_marks.h"

namespace tab_marks_forms {

using TabMarksFn = void (*)(const std::uint8_t* p, std::size_t n, bool later,
                            const TabMarks& marks);

/// The vector forms this build has; nullptr where a file was compiled without
/// its instruction set.
TabMarksFn sse2_tab_marks();
TabMarksFn avx2_tab_marks();

namespace {

// tab_marks from byte `i` on, which must be a multiple of 64: eight bytes at a
// time where the byte order allows, each set of bytes flagged by the exact
// zero-byte test and gathered into eight bits by a multiply.
[[maybe_unused]] void scalar_tab_marks_from(const std::uint8_t* p, std::size_t n, bool later,
                                            const TabMarks& marks, std::size_t i) {
  for (std::size_t w = i / 64; w < (n + 63) / 64; ++w) {
    marks.tabs[w] = marks.ends[w] = marks.narrow[w] = 0;
  }
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zero_bytes = [](std::uint64_t v) { return ~(((v & kLow7) + kLow7) | v) & kHigh; };
  // Bit 7 of byte k moves to bit k of the top byte.
  auto gather = [](std::uint64_t hits) { return ((hits >> 7) * 0x0102040810204080ULL) >> 56; };
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, sizeof w);
    const std::uint64_t tab = zero_bytes(w ^ (kOnes * 9));
    const std::uint64_t end = zero_bytes(w ^ (kOnes * 13)) | zero_bytes(w ^ (kOnes * 10));
    std::uint64_t narrow = zero_bytes(w & 0xE0E0E0E0E0E0E0E0ULL);
    if (later) narrow |= zero_bytes((w & 0xC0C0C0C0C0C0C0C0ULL) ^ kHigh);
    const unsigned shift = i % 64;
    marks.tabs[i / 64] |= gather(tab) << shift;
    marks.ends[i / 64] |= gather(end) << shift;
    marks.narrow[i / 64] |= gather(narrow) << shift;
  }
#endif
  for (; i < n; ++i) {
    const std::uint8_t c = p[i];
    const unsigned shift = i % 64;
    marks.tabs[i / 64] |= std::uint64_t{c == 9} << shift;
    marks.ends[i / 64] |= std::uint64_t{c == 13 || c == 10} << shift;
    marks.narrow[i / 64] |= std::uint64_t{c < 32 || (later && (c & 0xC0) == 0x80)} << shift;
  }
}

// The vector forms' last bytes, fewer than 64 from `i` on: copied into 64
// bytes of zeros, marked by the form's own step `step(bytes, at)` as a whole
// word at word `at`, and the bits past the end cleared (zeros are narrow).
template <typename Step>
void vector_tab_marks_tail(const std::uint8_t* p, std::size_t n, const TabMarks& marks,
                           std::size_t i, Step step) {
  if (i == n) return;
  alignas(64) std::uint8_t last[64] = {};
  std::memcpy(last, p + i, n - i);
  step(last, i / 64);
  const std::uint64_t kept = (std::uint64_t{1} << (n - i)) - 1;
  marks.tabs[i / 64] &= kept;
  marks.ends[i / 64] &= kept;
  marks.narrow[i / 64] &= kept;
}

}  // namespace
}  // namespace tab_marks_forms

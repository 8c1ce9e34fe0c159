#pragma once

// The one scan of a run of lines that TAB expansion needs: where its TABs, its
// line ends and the bytes that take no column are, as bit maps, so that each TAB's column is a
// count of bits and not a walk over the bytes before it. A portable scalar form and, on x86-64,
// vector forms in files of their own, chosen by the byte kernels' level; every form gives exactly
// the bits of the scalar one.

#include <cstddef>
#include <cstdint>

#include "core/byte_kernels.h"

/// Where the bit maps go: each gets (n + 63) / 64 words, bit i % 64 of word
/// i / 64 standing for byte i.
struct TabMarks {
  /// TAB (9).
  std::uint64_t* tabs;
  /// CR (13) and LF (10).
  std::uint64_t* ends;
  /// The bytes that take no column: every byte below 32, and where `later`,
  /// the later bytes of UTF-8 characters (10xxxxxx).
  std::uint64_t* narrow;
};

/// Marks p[0, n) in `marks`; the bits past n of the last words are cleared.
/// Reads nothing outside p[0, n).
void tab_marks(const std::uint8_t* p, std::size_t n, bool later, const TabMarks& marks);

/// tab_marks in one given form, for tests and benchmarks; a level above
/// best_kernel_level() runs as best_kernel_level(), and one above the vector
/// forms this file has as the widest of them.
void tab_marks_at(KernelLevel level, const std::uint8_t* p, std::size_t n, bool later,
                  const TabMarks& marks);

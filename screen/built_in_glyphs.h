#pragma once

// The default fonts' glyphs of every character a cell of the CBM sets shows,
// drawn through FreeType when the program is built (by built_in_glyphs_make
// from the font files default_font_files() names), so that a picture in the
// default fonts reads no font file and needs no FreeType.

#include <array>
#include <cstdint>
#include <span>

#include "screen/font_faces.h"

namespace cbm_screen {

/// A glyph on the fine grid, a row of 16 pixels in each word, the leftmost
/// in its top bit.
using PackedGlyph = std::array<std::uint16_t, kFineGrid>;

struct BuiltInGlyph {
  char32_t character;
  PackedGlyph rows;
};

/// The glyphs the default fonts have, sorted by character.
std::span<const BuiltInGlyph> built_in_glyphs();
/// The glyph of `c`, or null when no default font has one.
const BuiltInGlyph* find_built_in_glyph(char32_t c);
/// The missing-glyph box of the first default font.
const PackedGlyph& built_in_missing_glyph();

inline PackedGlyph pack_glyph(const FineGlyph& fine) {
  PackedGlyph packed{};
  for (int y = 0; y < kFineGrid; ++y) {
    for (int x = 0; x < kFineGrid; ++x) {
      if (fine[static_cast<std::size_t>(y) * kFineGrid + static_cast<std::size_t>(x)] != 0) {
        packed[static_cast<std::size_t>(y)] |= static_cast<std::uint16_t>(0x8000U >> x);
      }
    }
  }
  return packed;
}

inline FineGlyph unpack_glyph(const PackedGlyph& packed) {
  FineGlyph fine{};
  for (int y = 0; y < kFineGrid; ++y) {
    for (int x = 0; x < kFineGrid; ++x) {
      fine[static_cast<std::size_t>(y) * kFineGrid + static_cast<std::size_t>(x)] =
          static_cast<std::uint8_t>(packed[static_cast<std::size_t>(y)] >> (15 - x) & 1U);
    }
  }
  return fine;
}

}  // namespace cbm_screen

#include "screen/built_in_glyphs.h"

#include <algorithm>

namespace cbm_screen {

// Made when the program is built (built_in_glyphs_data.cc, generated).
extern const BuiltInGlyph kBuiltInGlyphs[];
extern const std::size_t kBuiltInGlyphCount;
extern const PackedGlyph kBuiltInMissingGlyph;

std::span<const BuiltInGlyph> built_in_glyphs() {
  return {kBuiltInGlyphs, kBuiltInGlyphCount};
}

const BuiltInGlyph* find_built_in_glyph(char32_t c) {
  const std::span<const BuiltInGlyph> glyphs = built_in_glyphs();
  const auto found =
      std::lower_bound(glyphs.begin(), glyphs.end(), c,
                       [](const BuiltInGlyph& g, char32_t wanted) { return g.character < wanted; });
  return found != glyphs.end() && found->character == c ? &*found : nullptr;
}

const PackedGlyph& built_in_missing_glyph() {
  return kBuiltInMissingGlyph;
}

}  // namespace cbm_screen

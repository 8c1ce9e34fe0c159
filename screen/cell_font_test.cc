#include "screen/cell_font.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "screen/built_in_glyphs.h"
#include "screen/cell_glyph.h"

namespace cbm_screen {
namespace {

bool default_fonts_installed() {
  for (const std::string& f : default_font_files()) {
    if (!std::filesystem::exists(f)) return false;
  }
  return true;
}

// Every cell of a glyph at its size, row by row.
std::vector<std::uint8_t> cell_pixels(const CellFont::Glyph& glyph, int size) {
  std::vector<std::uint8_t> pixels;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) pixels.push_back(glyph.ink_at(x, y) ? 1 : 0);
  }
  return pixels;
}

// The glyphs built in are those FreeType draws from the font files, for every
// screen code of both sets, at an even and an odd scale and a cell smaller
// than the machine's.
TEST(CellFontBuiltIn, DrawsWhatTheDefaultFontFilesDraw) {
  if (!default_fonts_installed()) GTEST_SKIP() << "the default fonts are not installed";
  for (const int size : {4, 8, 16, 24, 32}) {
    SCOPED_TRACE(size);
    auto files = CellFont::open(default_font_files(), size);
    auto built_in = CellFont::built_in(size);
    for (const CbmCharset set : {CbmCharset::text, CbmCharset::graphics}) {
      for (int code = 0; code < 128; ++code) {
        const char32_t c = cell_unicode(static_cast<std::uint8_t>(code), set);
        ASSERT_EQ(cell_pixels(built_in->glyph(c), size), cell_pixels(files->glyph(c), size))
            << "screen code " << code << ", U+" << std::hex << static_cast<unsigned long>(c);
      }
    }
    // A character of no font: the first one's missing-glyph box.
    EXPECT_EQ(cell_pixels(built_in->glyph(0x10FFFF), size),
              cell_pixels(files->glyph(0x10FFFF), size));
  }
}

// A chosen font draws what it has; where it has no glyph, the default fonts'
// glyph stands in, as when they come after it in the list of files.
TEST(CellFontChosen, TheDefaultGlyphsFillItsGaps) {
  if (!default_fonts_installed()) GTEST_SKIP() << "the default fonts are not installed";
  const std::string unifont = default_font_files()[1];
  std::vector<std::string> files = default_font_files();
  files.insert(files.begin(), unifont);
  auto listed = CellFont::open(files, 16);
  auto chosen = CellFont::chosen(unifont, 16);
  int from_unifont = 0;
  for (const CbmCharset set : {CbmCharset::text, CbmCharset::graphics}) {
    for (int code = 0; code < 128; ++code) {
      const char32_t c = cell_unicode(static_cast<std::uint8_t>(code), set);
      ASSERT_EQ(cell_pixels(chosen->glyph(c), 16), cell_pixels(listed->glyph(c), 16))
          << "screen code " << code;
      if (cell_pixels(chosen->glyph(c), 16) != cell_pixels(CellFont::built_in(16)->glyph(c), 16)) {
        ++from_unifont;
      }
    }
  }
  // Unifont's letters are not the C-64 font's: the chosen font is drawn.
  EXPECT_GT(from_unifont, 50);
}

TEST(BuiltInGlyphs, SortedAndPackedBothWays) {
  const std::span<const BuiltInGlyph> glyphs = built_in_glyphs();
  ASSERT_GT(glyphs.size(), 100U);
  for (std::size_t i = 1; i < glyphs.size(); ++i) {
    EXPECT_LT(glyphs[i - 1].character, glyphs[i].character);
  }
  for (const BuiltInGlyph& g : glyphs) {
    EXPECT_EQ(find_built_in_glyph(g.character), &g);
    EXPECT_EQ(pack_glyph(unpack_glyph(g.rows)), g.rows);
  }
  EXPECT_EQ(find_built_in_glyph(0x10FFFF), nullptr);
}

}  // namespace
}  // namespace cbm_screen

// Draws the default fonts' glyphs of the CBM sets through FreeType and writes
// them as a C++ source file, the glyphs the program is built with:
//   built_in_glyphs_make OUTPUT.cc FONT...

#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "failure/failure.h"
#include "screen/built_in_glyphs.h"
#include "screen/cell_glyph.h"

namespace {

void write_rows(std::ostream& out, const cbm_screen::PackedGlyph& rows) {
  out << "{{";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    char word[8];
    static_cast<void>(std::snprintf(word, sizeof word, "0x%04X", rows[i]));
    out << (i ? ", " : "") << word;
  }
  out << "}}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: built_in_glyphs_make OUTPUT.cc FONT...\n";
    return 2;
  }
  const std::vector<std::string> fonts(argv + 2, argv + argc);
  // Every font must be there: a glyph left out would be drawn as a box.
  for (const std::string& font : fonts) {
    if (!std::ifstream(font)) {
      std::cerr << "built_in_glyphs_make: " << font
                << ": missing (install fonts-sixtyfour and fonts-unifont)\n";
      return 1;
    }
  }
  try {
    auto faces = cbm_screen::FontFaces::open(fonts);
    std::set<char32_t> characters;
    for (const CbmCharset set : {CbmCharset::text, CbmCharset::graphics}) {
      for (int code = 0; code < 128; ++code) {
        characters.insert(cbm_screen::cell_unicode(static_cast<std::uint8_t>(code), set));
      }
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << "// Made by built_in_glyphs_make from the default fonts; not to be edited.\n"
        << "#include \"screen/built_in_glyphs.h\"\n\nnamespace cbm_screen {\n\n"
        << "extern const BuiltInGlyph kBuiltInGlyphs[];\n"
        << "extern const std::size_t kBuiltInGlyphCount;\n"
        << "extern const PackedGlyph kBuiltInMissingGlyph;\n\n"
        << "const BuiltInGlyph kBuiltInGlyphs[] = {\n";
    std::size_t count = 0;
    for (const char32_t c : characters) {
      if (!faces->has(c)) continue;
      out << "    {0x" << std::hex << static_cast<unsigned long>(c) << std::dec << ", ";
      write_rows(out, cbm_screen::pack_glyph(faces->draw_fine(c)));
      out << "},\n";
      ++count;
    }
    out << "};\nconst std::size_t kBuiltInGlyphCount = " << count << ";\n\n"
        << "const PackedGlyph kBuiltInMissingGlyph = ";
    // A character of no font: the first font's missing-glyph box.
    write_rows(out, cbm_screen::pack_glyph(faces->draw_fine(0x10FFFF)));
    out << ";\n\n}  // namespace cbm_screen\n";
    out.close();
    if (!out) {
      std::cerr << "built_in_glyphs_make: " << argv[1] << ": cannot be written\n";
      return 1;
    }
  } catch (const RunFailure& failure) {
    std::cerr << "built_in_glyphs_make: " << failure.path << ": " << failure.message << "\n";
    return 1;
  }
  return 0;
}

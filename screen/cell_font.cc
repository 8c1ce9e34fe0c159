#include "screen/cell_font.h"

#include <algorithm>
#include <bit>

#include "screen/built_in_glyphs.h"

#ifndef CBMTEXT_UNIFONT_DIR
#define CBMTEXT_UNIFONT_DIR "/usr/share/fonts/opentype/unifont"
#endif
#ifndef CBMTEXT_C64_FONT
#define CBMTEXT_C64_FONT "/usr/share/fonts/truetype/sixtyfour/C-64-Regular.ttf"
#endif

namespace cbm_screen {

std::vector<std::string> default_font_files() {
  return {CBMTEXT_C64_FONT, CBMTEXT_UNIFONT_DIR "/unifont.otf",
          CBMTEXT_UNIFONT_DIR "/unifont_upper.otf"};
}

namespace {

constexpr int kFine = kFineGrid;
constexpr int kMachine = kMachineGrid;

}  // namespace

std::unique_ptr<CellFont> CellFont::open(const std::vector<std::string>& files, int size) {
  return std::unique_ptr<CellFont>(new CellFont(FontFaces::open(files), false, size));
}

std::unique_ptr<CellFont> CellFont::built_in(int size) {
  return std::unique_ptr<CellFont>(new CellFont(nullptr, true, size));
}

std::unique_ptr<CellFont> CellFont::chosen(const std::string& file, int size) {
  return std::unique_ptr<CellFont>(new CellFont(FontFaces::open({file}), true, size));
}

CellFont::CellFont(std::unique_ptr<FontFaces> faces, bool built_in, int size)
    : faces_(std::move(faces)), built_in_(built_in), size_(size) {}
CellFont::~CellFont() = default;

const CellFont::Glyph& CellFont::glyph(char32_t c) {
  auto found = glyphs_.find(c);
  if (found == glyphs_.end()) found = glyphs_.emplace(c, draw(c)).first;
  return found->second;
}

CellFont::Glyph CellFont::draw(char32_t c) {
  const FineGlyph fine = draw_fine(c);
  const int n = size_;
  Glyph glyph;
  if (n % kFine == 0) {
    // Each pixel of the fine grid becomes a square of whole pixels.
    glyph.grid = kFine;
    glyph.repeat = n / kFine;
    glyph.ink.assign(fine.begin(), fine.end());
    return glyph;
  }
  // Else each pixel of the machine, a 2 by 2 block of the fine grid, becomes
  // a square of whole pixels, ink where most of its block is: exact for the
  // machine's block graphics, which lie on those blocks.
  glyph.grid = kMachine;
  glyph.repeat = std::max(1, n / kMachine);
  glyph.ink.resize(static_cast<std::size_t>(kMachine) * kMachine);
  for (int my = 0; my < kMachine; ++my) {
    for (int mx = 0; mx < kMachine; ++mx) {
      glyph.ink[static_cast<std::size_t>(my) * kMachine + static_cast<std::size_t>(mx)] =
          half_block_ink(fine, mx, my);
    }
  }
  return glyph;
}

std::uint8_t CellFont::half_block_ink(const FineGlyph& fine, int mx, int my) {
  const auto at = [&fine](int x, int y) -> int {
    if (x < 0 || y < 0 || x >= kFine || y >= kFine) return 0;
    return fine[static_cast<std::size_t>(y) * kFine + static_cast<std::size_t>(x)];
  };
  // The block's four pixels as bits: 1 top left, 2 top right, 4 and 8 below.
  const auto block = [&at](int bx, int by) {
    return at(2 * bx, 2 * by) | at(2 * bx + 1, 2 * by) << 1 | at(2 * bx, 2 * by + 1) << 2 |
           at(2 * bx + 1, 2 * by + 1) << 3;
  };
  const int b = block(mx, my);
  const int inked = std::popcount(static_cast<unsigned>(b));
  if (inked != 2) return inked > 2 ? 1 : 0;
  const int x = 2 * mx;
  const int y = 2 * my;
  // A pattern finer than the machine's pixels (Unifont's one-pixel shade),
  // each block the reverse of its neighbours in the row: the pixel at a corner
  // that alternates with the column and the row, so that it stays a
  // checkerboard, never a solid.
  const bool left_reversed = mx == 0 || block(mx - 1, my) == (b ^ 15);
  const bool right_reversed = mx == kMachine - 1 || block(mx + 1, my) == (b ^ 15);
  if ((left_reversed && right_reversed) || b == 9 || b == 6) {
    return static_cast<std::uint8_t>(at(x + (mx & 1), y + (my & 1)));
  }
  // Half a block inked along one side is a stroke of the font one of its
  // pixels thin: ink where it goes on outside the block along that side or
  // on a slant (a bar, a diagonal), not where it only turns away (the side of
  // a round letter below its top bar), so that 8 and B keep their corners.
  if (b == 3 || b == 12) {
    const int row = b == 3 ? y : y + 1;
    const int beyond = b == 3 ? y - 1 : y + 2;
    return static_cast<std::uint8_t>(at(x - 1, row) | at(x + 2, row) | at(x - 1, beyond) |
                                     at(x + 2, beyond));
  }
  const int column = b == 5 ? x : x + 1;
  const int beyond = b == 5 ? x - 1 : x + 2;
  return static_cast<std::uint8_t>(at(column, y - 1) | at(column, y + 2) | at(beyond, y - 1) |
                                   at(beyond, y + 2));
}

FineGlyph CellFont::draw_fine(char32_t c) {
  // A chosen font draws what it has; the glyphs built in fill its gaps.
  if (faces_ && (!built_in_ || faces_->has(c))) return faces_->draw_fine(c);
  if (const BuiltInGlyph* glyph = find_built_in_glyph(c)) return unpack_glyph(glyph->rows);
  if (faces_) return faces_->draw_fine(c);
  return unpack_glyph(built_in_missing_glyph());
}

}  // namespace cbm_screen

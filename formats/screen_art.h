#pragma once

// A CBM screen as the PETSCII art editors keep it: a grid of cells, each a
// screen code (as the video chip reads it, bit 7 for reverse) and a colour,
// with the screen's background and border colours and its character set.

#include <cstdint>
#include <string>
#include <vector>

#include "chars/cbm_cell.h"
#include "chars/cbm_charsets.h"
#include "chars/cbm_palette.h"

namespace cbm_formats {

struct ScreenArt {
  int width = 40;
  int height = 25;
  int background = cbm_palette::kStartBackground;
  int border = cbm_palette::kStartBorder;
  CbmCharset charset = CbmCharset::graphics;
  /// width * height screen codes, row by row.
  std::vector<std::uint8_t> codes;
  /// width * height colours, 0 to 15, row by row.
  std::vector<std::uint8_t> colours;
  /// The frame's name in the editor, or "".
  std::string name;
};

/// The largest art read: a screen of 80 columns and 1000 rows at most.
inline constexpr int kMaxArtWidth = 80;
inline constexpr int kMaxArtHeight = 1000;

}  // namespace cbm_formats

#pragma once

// The colours of a PC text screen and the nearest of the CBM machine's 16.

#include <array>

#include "chars/cbm_palette.h"

namespace ansi {

using cbm_palette::Rgb;

/// The 16 colours of the PC's text modes as the VGA shows them, in the order of
/// the ANSI colour numbers (SGR 30-37, then their bright forms 90-97): black,
/// red, green, brown, blue, magenta, cyan, light grey, and the bright eight.
inline constexpr std::array<Rgb, 16> kPcColours = {{
    {0, 0, 0},
    {170, 0, 0},
    {0, 170, 0},
    {170, 85, 0},
    {0, 0, 170},
    {170, 0, 170},
    {0, 170, 170},
    {170, 170, 170},
    {85, 85, 85},
    {255, 85, 85},
    {85, 255, 85},
    {255, 255, 85},
    {85, 85, 255},
    {255, 85, 255},
    {85, 255, 255},
    {255, 255, 255},
}};

/// Colour `index` of xterm's 256: the PC's 16 for 0 to 15, then the 6x6x6 cube
/// (levels 0, 95, 135, 175, 215, 255) for 16 to 231 and 24 greys from 8 to 238
/// in steps of 10 for 232 to 255.
Rgb xterm_colour(int index);

/// A colour in CIELAB (D65 white), the space where distance follows what the
/// eye sees.
struct Lab {
  double l;
  double a;
  double b;
};

/// `rgb` (sRGB) in CIELAB.
Lab to_lab(Rgb rgb);

/// The squared CIE 1976 difference of two colours.
double lab_distance(Lab x, Lab y);

/// The number (0 to 15) of the CBM colour nearest to `rgb` in CIELAB; of two
/// equally near, the lower number.
int nearest_cbm_colour(Rgb rgb);

/// The number (0 to 15, as kPcColours) of the PC colour nearest to `rgb` in
/// CIELAB; of two equally near, the lower number.
int nearest_pc_colour(Rgb rgb);

}  // namespace ansi

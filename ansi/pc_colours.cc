#include "ansi/pc_colours.h"

#include <cmath>

namespace ansi {

Rgb xterm_colour(int index) {
  if (index < 16) return kPcColours[static_cast<std::size_t>(index < 0 ? 0 : index)];
  if (index < 232) {
    constexpr std::array<std::uint8_t, 6> kLevels = {0, 95, 135, 175, 215, 255};
    const int n = index - 16;
    return {kLevels[static_cast<std::size_t>(n / 36)], kLevels[static_cast<std::size_t>(n / 6 % 6)],
            kLevels[static_cast<std::size_t>(n % 6)]};
  }
  const auto grey = static_cast<std::uint8_t>(8 + 10 * (index > 255 ? 23 : index - 232));
  return {grey, grey, grey};
}

namespace {

double linear(std::uint8_t channel) {
  const double c = channel / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double lab_f(double t) {
  constexpr double kDelta = 6.0 / 29.0;
  return t > kDelta * kDelta * kDelta ? std::cbrt(t) : t / (3 * kDelta * kDelta) + 4.0 / 29.0;
}

}  // namespace

Lab to_lab(Rgb rgb) {
  const double r = linear(rgb.r);
  const double g = linear(rgb.g);
  const double b = linear(rgb.b);
  // sRGB to XYZ, each divided by the D65 white's own coordinate.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const double fx = lab_f(x);
  const double fy = lab_f(y);
  const double fz = lab_f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

double lab_distance(Lab x, Lab y) {
  const double dl = x.l - y.l;
  const double da = x.a - y.a;
  const double db = x.b - y.b;
  return dl * dl + da * da + db * db;
}

namespace {

// The number of the colour of `lab` nearest to `wanted`; of two equally near,
// the lower number.
int nearest_of(const std::array<Lab, 16>& lab, Lab wanted) {
  int best = 0;
  double best_distance = lab_distance(wanted, lab[0]);
  for (int i = 1; i < 16; ++i) {
    const double d = lab_distance(wanted, lab[static_cast<std::size_t>(i)]);
    if (d < best_distance) {
      best = i;
      best_distance = d;
    }
  }
  return best;
}

}  // namespace

int nearest_cbm_colour(Rgb rgb) {
  static const std::array<Lab, 16> kCbmLab = [] {
    std::array<Lab, 16> lab{};
    for (std::size_t i = 0; i < lab.size(); ++i) lab[i] = to_lab(cbm_palette::kColours[i].rgb);
    return lab;
  }();
  return nearest_of(kCbmLab, to_lab(rgb));
}

int nearest_pc_colour(Rgb rgb) {
  static const std::array<Lab, 16> kPcLab = [] {
    std::array<Lab, 16> lab{};
    for (std::size_t i = 0; i < lab.size(); ++i) lab[i] = to_lab(kPcColours[i]);
    return lab;
  }();
  return nearest_of(kPcLab, to_lab(rgb));
}

}  // namespace ansi

#include "ansi/cbm_screen_plan.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "chars/cbm_codes.h"

namespace ansi {
namespace {

using cbm_code::kReverseOff;
using cbm_code::kReverseOn;
using cbm_code::kShiftedSpace;
using cbm_code::kSpace;

// The block shapes of code page 437 that are two colours side by side.
constexpr char32_t kFullBlock = 0x2588;
constexpr char32_t kUpperHalf = 0x2580;
constexpr char32_t kLowerHalf = 0x2584;
constexpr char32_t kLeftHalf = 0x258C;
constexpr char32_t kRightHalf = 0x2590;

struct Glyph {
  std::uint8_t code = kSpace;
  bool reverse = false;
};

// The glyph the table gives: its printable code, and whether it is drawn in
// reverse video.
Glyph table_glyph(const CbmPlanOptions& options, char32_t c) {
  if (c == 0 || c == U' ' || c == 0xA0 || !options.cbm_bytes) return {};
  Glyph g;
  bool found = false;
  for (const char ch : options.cbm_bytes(c)) {
    const std::uint8_t b = to_byte(ch);
    if (b == kReverseOn) {
      if (!found) g.reverse = true;
    } else if (b == kReverseOff) {
      // reverse ends with the glyph
    } else if (!is_cbm_control_code(b) && !found) {
      // The code of the glyph's first form; the shifted space is a space.
      const std::uint8_t code = cbm_canonical_code(b);
      g.code = code == kShiftedSpace ? kSpace : code;
      found = true;
    }
  }
  return found ? g : Glyph{};
}

// The share of the cell that the light, medium and dark shades cover; 0 for
// any other glyph.
double shade_ink(char32_t c) {
  switch (c) {
    case 0x2591:
      return 0.25;
    case 0x2592:
      return 0.5;
    case 0x2593:
      return 0.75;
    default:
      return 0;
  }
}

// A colour as one number, and back.
std::uint32_t packed(Rgb rgb) {
  return (static_cast<std::uint32_t>(rgb.r) << 16) | (static_cast<std::uint32_t>(rgb.g) << 8) |
         rgb.b;
}

Rgb unpacked(std::uint32_t key) {
  return {static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key)};
}

class Planner {
 public:
  Planner(const CbmPlanOptions& options, int background)
      : background_(background),
        lower_half_(cbm_code_for(kLowerHalf, options.set).value_or(kSpace)),
        left_half_(cbm_code_for(kLeftHalf, options.set).value_or(kSpace)),
        options_(options) {
    for (std::size_t i = 0; i < lab_.size(); ++i) lab_[i] = to_lab(cbm_palette::kColours[i].rgb);
    // The quarter and half blocks of the set by the quarters they cover.
    const std::array<std::pair<int, char32_t>, 7> blocks = {{
        {1, 0x2598},
        {2, 0x259D},
        {4, 0x2596},
        {8, 0x2597},
        {5, kLeftHalf},
        {12, kLowerHalf},
        {9, 0x259A},
    }};
    for (const auto& [mask, glyph] : blocks) {
      quarter_codes_[static_cast<std::size_t>(mask)] = cbm_code_for(glyph, options.set).value_or(0);
    }
  }

  CbmCell cell(const Cell& pc) {
    const int fg = colour(pc.fg);
    const int bg = colour(pc.bg);
    switch (pc.glyph) {
      case kFullBlock:
        return solid(fg);
      case kUpperHalf:
        return halves(lower_half_, fg, bg);
      case kLowerHalf:
        return halves(lower_half_, bg, fg);
      case kLeftHalf:
        return halves(left_half_, bg, fg);
      case kRightHalf:
        return halves(left_half_, fg, bg);
      default:
        break;
    }
    const Glyph g = table_glyph(options_, pc.glyph);
    if (g.code == kSpace) return solid(g.reverse ? fg : bg);
    if (fg == bg) return solid(fg);
    // The glyph's own colour where the cell's background is the screen's;
    // elsewhere the cell's background, with the glyph in the screen's.
    if (bg == background_) return CbmCell::from_petscii(g.code, g.reverse, fg);
    // Neither colour is the screen's. A shade's share of ink is known: its
    // glyph in its own colour may lose less than its background kept.
    if (const double ink = shade_ink(pc.glyph);
        ink > 0 && ink * distance(fg, background_) > (1 - ink) * distance(bg, background_)) {
      return CbmCell::from_petscii(g.code, g.reverse, fg);
    }
    return CbmCell::from_petscii(g.code, !g.reverse, bg);
  }

  // Two PC cells side by side as one CBM cell (fit). A character of text
  // keeps its glyph, the left of two (the right counted in `text_lost`);
  // block graphics, blanks and shades become the quarters they cover, drawn as
  // the quarter block or half block (or its reverse) in the colour that, with
  // the screen's background, lies nearest to the four quarters.
  CbmCell pair(const Cell& left, const Cell& right, std::uint64_t& text_lost) {
    const bool left_text = is_text(left);
    const bool right_text = is_text(right);
    if (left_text || right_text) {
      if (left_text && right_text) ++text_lost;
      return cell(left_text ? left : right);
    }
    // The quarters: upper left, upper right, lower left, lower right.
    const auto [ul, ll] = halves_of(left);
    const auto [ur, lr] = halves_of(right);
    const std::array<int, 4> quarter = {ul, ur, ll, lr};
    int best_colour = background_;
    int best_mask = 0;
    double best_cost = -1;
    for (int c = 0; c < 16; ++c) {
      int mask = 0;
      double cost = 0;
      for (int q = 0; q < 4; ++q) {
        const int want = quarter[static_cast<std::size_t>(q)];
        const double ink = distance(want, c);
        const double paper = distance(want, background_);
        if (ink < paper) mask |= 1 << q;
        cost += std::min(ink, paper);
      }
      if (best_cost < 0 || cost < best_cost) {
        best_cost = cost;
        best_colour = c;
        best_mask = mask;
      }
    }
    return quarter_cell(best_mask, best_colour);
  }

 private:
  // A glyph the table writes that is no block graphic, blank or shade.
  bool is_text(const Cell& pc) const {
    switch (pc.glyph) {
      case kFullBlock:
      case kUpperHalf:
      case kLowerHalf:
      case kLeftHalf:
      case kRightHalf:
        return false;
      default:
        break;
    }
    if (shade_ink(pc.glyph) > 0) return false;
    return table_glyph(options_, pc.glyph).code != kSpace;
  }

  // The colours of the upper and the lower half of a PC cell that is no text:
  // where a half is split (the left and right half blocks, the shades), the
  // colour of the greater part, the glyph's at one half.
  std::pair<int, int> halves_of(const Cell& pc) {
    const int fg = colour(pc.fg);
    const int bg = colour(pc.bg);
    switch (pc.glyph) {
      case kFullBlock:
      case kLeftHalf:
      case kRightHalf:
        return {fg, fg};
      case kUpperHalf:
        return {fg, bg};
      case kLowerHalf:
        return {bg, fg};
      default:
        break;
    }
    if (const double ink = shade_ink(pc.glyph); ink >= 0.5) return {fg, fg};
    if (table_glyph(options_, pc.glyph).reverse) return {fg, fg};
    return {bg, bg};
  }

  // The cell whose quarters in `mask` (1 upper left, 2 upper right, 4 lower
  // left, 8 lower right) show `colour` and the rest the background: a quarter
  // or half block of the set, in reverse video for the masks only the
  // complement of one makes.
  CbmCell quarter_cell(int mask, int colour) const {
    if (mask == 0 || colour == background_) return {};
    if (mask == 15) return solid(colour);
    if (const std::uint8_t code = quarter_codes_[static_cast<std::size_t>(mask)]; code != 0) {
      return CbmCell::from_petscii(code, false, colour);
    }
    return CbmCell::from_petscii(quarter_codes_[static_cast<std::size_t>(15 - mask)], true, colour);
  }

  int colour(Rgb rgb) {
    const std::uint32_t key = packed(rgb);
    for (const auto& [k, v] : cache_) {
      if (k == key) return v;
    }
    const int c = nearest_cbm_colour(rgb);
    cache_.push_back({key, c});
    return c;
  }

  CbmCell solid(int c) const {
    if (c == background_) return {};
    return CbmCell::from_petscii(kSpace, true, c);
  }

  double distance(int a, int b) const {
    return lab_distance(lab_[static_cast<std::size_t>(a)], lab_[static_cast<std::size_t>(b)]);
  }

  // A cell of two halves: `first` where the half block `code` shows nothing
  // (the upper or the right half), `second` where it shows its glyph. The CBM
  // shows one of them in the screen's background, so of the four ways (the
  // block plain or reversed, or a solid cell in either colour) the one nearest
  // to both halves is taken.
  CbmCell halves(std::uint8_t code, int first, int second) const {
    if (first == second) return solid(first);
    const int b = background_;
    if (first == b) return CbmCell::from_petscii(code, false, second);
    if (second == b) return CbmCell::from_petscii(code, true, first);
    struct Way {
      CbmCell cell;
      double cost;
    };
    const std::array<Way, 4> ways = {{
        {CbmCell::from_petscii(code, true, first), distance(second, b)},
        {CbmCell::from_petscii(code, false, second), distance(first, b)},
        {solid(first), distance(second, first)},
        {solid(second), distance(first, second)},
    }};
    const Way* best = &ways[0];
    for (const Way& w : ways) {
      if (w.cost < best->cost) best = &w;
    }
    return best->cell;
  }

  int background_;
  std::uint8_t lower_half_;
  std::uint8_t left_half_;
  const CbmPlanOptions& options_;
  std::array<std::uint8_t, 16> quarter_codes_{};
  std::array<Lab, 16> lab_{};
  std::vector<std::pair<std::uint32_t, int>> cache_;
};

// The colours a cell shows, as the nearest CBM colours: its paper and the ink
// of its glyph, the same where it shows one colour only (a blank, a full
// block, a glyph or two halves in one colour).
struct Look {
  int paper;
  int ink;
};

}  // namespace

int best_background(const Canvas& canvas, const CbmPlanOptions& options) {
  // The CBM shows a cell of two colours whole only where one of them is the
  // screen's background, and a cell of one colour whole on any background: the
  // background that keeps the most cells is the colour the most cells of two
  // colours have. Of two that keep as many, the colour the most cells show
  // around their glyphs (the fewest reverse cells), then the lower number.
  std::map<std::tuple<char32_t, std::uint32_t, std::uint32_t>, std::uint64_t> seen;
  const int last = std::min({options.first_column + options.width * (options.fit ? 2 : 1),
                             options.last_column.value_or(canvas.width()) + 1, canvas.width()});
  for (int row = 0; row < canvas.rows(); ++row) {
    for (int col = options.first_column; col < last; ++col) {
      const Cell& c = canvas.at(row, col);
      ++seen[{c.glyph, packed(c.fg), packed(c.bg)}];
    }
  }
  if (seen.empty()) return nearest_cbm_colour(Cell{}.bg);
  std::array<std::uint64_t, 16> two_colours{};
  std::array<std::uint64_t, 16> paper{};
  for (const auto& [key, count] : seen) {
    const auto& [glyph, fg, bg] = key;
    const int f = nearest_cbm_colour(unpacked(fg));
    const int b = nearest_cbm_colour(unpacked(bg));
    Look look{b, f};
    if (glyph == kFullBlock) {
      look = {f, f};
    } else if (glyph != kUpperHalf && glyph != kLowerHalf && glyph != kLeftHalf &&
               glyph != kRightHalf) {
      // A glyph the table draws as a blank shows its paper only (or its ink
      // where the table reverses it).
      const Glyph g = table_glyph(options, glyph);
      if (g.code == kSpace) look = g.reverse ? Look{f, f} : Look{b, b};
    }
    paper[static_cast<std::size_t>(look.paper)] += count;
    if (look.paper != look.ink) {
      two_colours[static_cast<std::size_t>(look.paper)] += count;
      two_colours[static_cast<std::size_t>(look.ink)] += count;
    }
  }
  const auto at = [](const std::array<std::uint64_t, 16>& a, int k) {
    return a[static_cast<std::size_t>(k)];
  };
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (at(two_colours, i) > at(two_colours, best) ||
        (at(two_colours, i) == at(two_colours, best) && at(paper, i) > at(paper, best))) {
      best = i;
    }
  }
  return best;
}

namespace {}  // namespace

CbmScreenPlan plan_cbm_screen(const Canvas& canvas, const CbmPlanOptions& options) {
  CbmScreenPlan plan;
  plan.width = options.width;
  plan.rows = canvas.rows();
  plan.background = options.background ? *options.background : best_background(canvas, options);
  plan.cells.assign(static_cast<std::size_t>(plan.rows) * static_cast<std::size_t>(plan.width),
                    CbmCell{});
  Planner planner(options, plan.background);
  const int span = options.fit ? 2 : 1;
  const int first = options.first_column;
  // The canvas's columns drawn, from `first` to before `end`.
  const int end =
      std::min(first + plan.width * span, options.last_column.value_or(canvas.width()) + 1);
  for (int row = 0; row < canvas.rows(); ++row) {
    for (int col = 0; col < canvas.width(); ++col) {
      if (col < first || col >= end) {
        if (!planner.cell(canvas.at(row, col)).blank()) ++plan.cells_lost;
        continue;
      }
      if ((col - first) % span != 0) continue;
      CbmCell cell;
      if (!options.fit) {
        cell = planner.cell(canvas.at(row, col));
      } else {
        const Cell blank;
        const Cell& right = col + 1 < canvas.width() ? canvas.at(row, col + 1) : blank;
        cell = planner.pair(canvas.at(row, col), right, plan.text_lost);
      }
      plan.cells[static_cast<std::size_t>(row) * static_cast<std::size_t>(plan.width) +
                 static_cast<std::size_t>((col - first) / span)] = cell;
    }
  }
  return plan;
}

}  // namespace ansi

#include "screen/screen_changes.h"

#include <algorithm>

namespace cbm_screen {

CellArea area_of(const std::vector<CellRun>& runs) {
  CellArea area{runs.front().row, runs.front().first, runs.front().row + 1, runs.front().last};
  for (const CellRun& run : runs) {
    area.top = std::min(area.top, run.row);
    area.bottom = std::max(area.bottom, run.row + 1);
    area.left = std::min(area.left, run.first);
    area.right = std::max(area.right, run.last);
  }
  return area;
}

ShownScreen::ShownScreen(int width, int rows)
    : width_(width),
      rows_(rows),
      cells_(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows)) {}

std::vector<CellRun> ShownScreen::take_changes(const Screen& screen) {
  std::vector<CellRun> runs;
  if (shown_ && screen.edits() == edits_) return runs;
  // Every glyph looks different in the other set, whatever its code.
  const bool all = !shown_ || screen.charset() != set_;
  for (int r = 0; r < rows_; ++r) {
    const std::span<const Cell> now = screen.row(r);
    Cell* seen = cells_.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width_);
    if (!all && std::equal(now.begin(), now.end(), seen)) continue;
    int c = 0;
    while (c < width_) {
      if (!all && now[static_cast<std::size_t>(c)] == seen[c]) {
        ++c;
        continue;
      }
      const int first = c;
      while (c < width_ && (all || now[static_cast<std::size_t>(c)] != seen[c])) {
        seen[c] = now[static_cast<std::size_t>(c)];
        ++c;
      }
      runs.push_back({r, first, c});
    }
  }
  shown_ = true;
  edits_ = screen.edits();
  set_ = screen.charset();
  return runs;
}

}  // namespace cbm_screen

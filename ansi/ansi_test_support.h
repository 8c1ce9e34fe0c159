#pragma once

// For the tests: the CBM text checked on the CBM screen model.

#include <span>
#include <string>
#include <vector>

#include "ansi/cbm_screen_plan.h"
#include "screen/cbm_screen.h"

namespace ansi {

/// Where the CBM screen model of 25 rows, after printing `text` from power on,
/// differs from `plan` ("row 3, column 7: screen code 160 in colour 2, planned
/// 32 reversed in colour 5"); "" when the rows that scrolled off and then the
/// screen show every planned cell, blank cells in any colour, and nothing
/// below them, and the cursor stands on the last row written: no row scrolled
/// off that the screen could have kept.
inline std::string screen_difference(const CbmScreenPlan& plan, ByteView text) {
  struct History final : cbm_screen::ScrollObserver {
    std::vector<std::vector<cbm_screen::Cell>> rows;
    void scrolled_off(std::span<const cbm_screen::Cell> row, CbmCharset) override {
      rows.emplace_back(row.begin(), row.end());
    }
  } history;
  cbm_screen::ScreenShape shape;
  shape.width = plan.width;
  cbm_screen::Screen screen(shape, &history);
  for (const char c : text) screen.print(to_byte(c));
  const int scrolled = static_cast<int>(history.rows.size());
  const auto shown = [&](int row, int col) -> const cbm_screen::Cell& {
    return row < scrolled
               ? history.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(col)]
               : screen.cell(row - scrolled, col);
  };
  int last_written = 0;
  for (int row = 0; row < scrolled + shape.rows; ++row) {
    for (int col = 0; col < plan.width; ++col) {
      const cbm_screen::Cell& got = shown(row, col);
      const CbmCell want = row < plan.rows ? plan.at(row, col) : CbmCell{};
      if (!want.blank()) last_written = row;
      const bool same = want.blank() ? got.blank() : got == want;
      if (!same) {
        return "row " + std::to_string(row) + ", column " + std::to_string(col) + ": screen code " +
               std::to_string(got.code) + " in colour " + std::to_string(got.colour) +
               ", planned " + std::to_string(want.petscii()) + (want.reverse() ? " reversed" : "") +
               " in colour " + std::to_string(want.colour);
      }
    }
  }
  if (scrolled + screen.cursor_row() != last_written) {
    return "the cursor ends on row " + std::to_string(scrolled + screen.cursor_row()) +
           ", the last row written is " + std::to_string(last_written);
  }
  return {};
}

}  // namespace ansi

#include "screen/terminal_painter.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>

#include "screen/cell_glyph.h"
#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

// A terminal emulator that the painter's bytes are fed to, as a user's would be.
struct Terminal {
  Terminal(int rows, int columns) : vt(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt.get(), 1);
    screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
  }
  void write(const std::string& bytes) { vterm_input_write(vt.get(), bytes.data(), bytes.size()); }
  VTermScreenCell cell(int row, int column) {
    VTermScreenCell c;
    vterm_screen_get_cell(screen, VTermPos{row, column}, &c);
    return c;
  }
  cbm_palette::Rgb rgb(VTermColor colour) {
    vterm_screen_convert_color_to_rgb(screen, &colour);
    return {colour.rgb.red, colour.rgb.green, colour.rgb.blue};
  }
  VTermPos cursor() {
    VTermPos pos;
    vterm_state_get_cursorpos(vterm_obtain_state(vt.get()), &pos);
    return pos;
  }
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt;
  VTermScreen* screen = nullptr;
};

// Every cell of `screen` that the terminal shows is the model's: glyph and
// colours.
void expect_shown(Terminal& term, const Screen& screen, int background, int columns, int rows) {
  for (int r = 0; r < std::min(rows, screen.rows()); ++r) {
    for (int c = 0; c < std::min(columns, screen.width()); ++c) {
      const Cell& cell = screen.cell(r, c);
      const VTermScreenCell shown = term.cell(r, c);
      ASSERT_EQ(shown.chars[0], cell_unicode(cell.code, screen.charset())) << r << "," << c;
      const int fg = cell.reverse() ? background : cell.colour;
      const int bg = cell.reverse() ? cell.colour : background;
      const auto want = [](int colour) {
        return cbm_palette::kColours[static_cast<std::size_t>(colour)].rgb;
      };
      ASSERT_EQ(term.rgb(shown.bg), want(bg)) << r << "," << c;
      if (!cell.blank()) {
        ASSERT_EQ(term.rgb(shown.fg), want(fg)) << r << "," << c;
      }
    }
  }
}

TEST(TerminalPainter, DrawsTheScreenThenOnlyWhatChanges) {
  Screen screen({});
  ShownScreen shown(40, 25);
  TerminalPainter painter(6, 80, 30);
  Terminal term(30, 80);
  shown.take_changes(screen);
  term.write(painter.draw_all(screen));
  testing::print_all(screen,
                     "\x1c"
                     "HELLO\r\x12\x9e"
                     "WORLD\x92\x11\x11\x05"
                     "ABC");
  const std::vector<CellRun> runs = shown.take_changes(screen);
  const std::string update = painter.draw_runs(screen, runs);
  term.write(update);
  expect_shown(term, screen, 6, 80, 30);
  // Only the changed cells are written: far fewer bytes than the whole.
  EXPECT_LT(update.size(), painter.draw_all(screen).size() / 4);
  // The cursor waits on the row below the screen.
  EXPECT_EQ(term.cursor().row, 25);
  term.write(painter.end(25));
  EXPECT_EQ(term.cursor().row, 25);
  EXPECT_EQ(term.cursor().col, 0);
}

TEST(TerminalPainter, LeavesOutWhatATerminalTooSmallCannotShow) {
  Screen screen({});
  testing::print_all(screen, std::string(1000, 'Q'));
  TerminalPainter painter(6, 30, 20);
  EXPECT_TRUE(painter.clips(screen));
  Terminal term(20, 30);
  term.write(painter.draw_all(screen));
  expect_shown(term, screen, 6, 30, 19);
  // Nothing wrapped or scrolled: the top row is still the screen's.
  EXPECT_EQ(term.cell(0, 0).chars[0], cell_unicode(screen.cell(0, 0).code, screen.charset()));
  EXPECT_FALSE(TerminalPainter(6, 40, 26).clips(screen));
}

}  // namespace
}  // namespace cbm_screen

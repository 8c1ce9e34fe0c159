#include "screen/text_renderer.h"

#include <gtest/gtest.h>
#include <vterm.h>

#include <memory>

#include "screen/cell_glyph.h"
#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

using testing::corpus_screens;
using testing::file_bytes;

// Keeps a copy of every row that scrolls off, and hands it on to the renderer.
class Keeper final : public ScrollObserver {
 public:
  explicit Keeper(TextRenderer& renderer) : renderer_(renderer) {}
  void scrolled_off(std::span<const Cell> row, CbmCharset set) override {
    rows.emplace_back(row.begin(), row.end());
    sets.push_back(set);
    renderer_.scrolled_off(row, set);
  }
  std::vector<std::vector<Cell>> rows;
  std::vector<CbmCharset> sets;

 private:
  TextRenderer& renderer_;
};

struct Terminal {
  explicit Terminal(int rows, int columns) : vt(vterm_new(rows, columns), vterm_free) {
    vterm_set_utf8(vt.get(), 1);
    screen = vterm_obtain_screen(vt.get());
    vterm_screen_reset(screen, 1);
    const std::string newline_mode = "\x1b[20h";  // LF returns to column 0, as a tty makes it
    vterm_input_write(vt.get(), newline_mode.data(), newline_mode.size());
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
  std::unique_ptr<VTerm, void (*)(VTerm*)> vt;
  VTermScreen* screen = nullptr;
};

cbm_palette::Rgb rgb_of(int colour) {
  return cbm_palette::kColours[static_cast<std::size_t>(colour)].rgb;
}

// Prints `bytes` onto a screen, writes it with the renderer and feeds the text
// to a terminal emulator; then every cell the emulator shows must be the
// model's: its glyph, and with colours its colour and background.
void check_in_terminal(const std::string& bytes, bool colour, int background = 6) {
  std::string out;
  TextRenderer renderer(out, colour, background);
  Keeper keeper(renderer);
  Screen screen(ScreenShape{}, &keeper);
  testing::print_all(screen, bytes);
  renderer.finish(screen);

  // What the output should show: the rows that scrolled off, then the screen
  // without its blank rows at the end.
  std::vector<std::vector<Cell>> rows = keeper.rows;
  std::vector<CbmCharset> sets = keeper.sets;
  for (int r = 0; r < screen.rows(); ++r) {
    rows.emplace_back(screen.row(r).begin(), screen.row(r).end());
    sets.push_back(screen.charset());
  }
  auto blank = [](const std::vector<Cell>& row) {
    for (const Cell& c : row) {
      if (!c.blank()) return false;
    }
    return true;
  };
  while (rows.size() > keeper.rows.size() && blank(rows.back())) rows.pop_back();
  ASSERT_EQ(static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n')), rows.size());

  Terminal term(static_cast<int>(rows.size()) + 1, screen.width());
  term.write(out);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    std::size_t end = rows[r].size();
    while (!colour && end > 0 && rows[r][end - 1].blank()) --end;
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      const Cell& cell = rows[r][c];
      const VTermScreenCell shown = term.cell(static_cast<int>(r), static_cast<int>(c));
      SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c));
      const char32_t want = c >= end ? U' '
                            : colour ? cell_unicode(cell.code, sets[r])
                                     : monochrome_unicode(cell, sets[r]);
      const char32_t got = shown.chars[0] == 0 ? U' ' : shown.chars[0];
      ASSERT_EQ(static_cast<std::uint32_t>(got), static_cast<std::uint32_t>(want));
      ASSERT_EQ(shown.width, 1);
      if (!colour) continue;
      ASSERT_EQ(term.rgb(shown.bg), rgb_of(cell.reverse() ? cell.colour : background));
      if (!cell.blank()) {
        ASSERT_EQ(term.rgb(shown.fg), rgb_of(cell.reverse() ? background : cell.colour));
      }
    }
  }
}

TEST(TextRenderer, RealScreensInATerminalEmulator) {
  const auto files = corpus_screens();
  ASSERT_FALSE(files.empty());
  for (const auto& path : files) {
    SCOPED_TRACE(path.filename().string());
    check_in_terminal(file_bytes(path), true);
    check_in_terminal(file_bytes(path), false);
  }
}

TEST(TextRenderer, ScrolledRowsGraphicsAndReverseInATerminalEmulator) {
  // 30 rows of every printable code, in both sets, reverse every other row, in
  // the 16 colours: the first rows scroll off and come first.
  std::string bytes;
  for (int row = 0; row < 30; ++row) {
    if (row == 15) bytes += '\x8e';  // the graphics set, for the whole screen
    bytes += static_cast<char>(cbm_palette::kColours[row % 16].control_code);
    if (row % 2) bytes += '\x12';
    for (int i = 0; i < 36; ++i) {
      int k = 32 + (row * 36 + i) % 192;
      if (k >= 128) k += 32;
      if (k != 34) bytes += static_cast<char>(k);  // no quote mode
    }
    bytes += '\r';
  }
  check_in_terminal(bytes, true, 0);
  check_in_terminal(bytes, false);
}

TEST(TextRenderer, MonochromeReverseCellsAreInverseGlyphs) {
  struct Case {
    std::string bytes;
    std::string want;  // UTF-8, one line
  };
  // A reverse space is a full block, a reverse lower half block (162) an upper
  // half block; a reverse letter keeps its glyph; blanks at the end are left out.
  for (const Case& c : std::vector<Case>{
           {"\x12  \x92  ", "\u2588\u2588\n"},
           {"\x12\xa2\x92\xa2", "\u2580\u2584\n"},
           {"\x12\x41", "a\n"},
           {"\x12\xa1\xbe", "\u2590\u259f\n"},
           {"", ""},
           {"\r\r\rX", "\n\n\nx\n"},
           // The rows that scroll off are written, blank or not; the blank rows
           // at the end of the screen are not.
           {"X" + std::string(30, '\r'), "x\n\n\n\n\n\n"},
       }) {
    std::string out;
    TextRenderer renderer(out, false, 6);
    Screen screen(ScreenShape{}, &renderer);
    testing::print_all(screen, c.bytes);
    renderer.finish(screen);
    EXPECT_EQ(out, c.want);
  }
}

TEST(TextRenderer, BlankRowsThatScrollOffAreWrittenAsTheyCome) {
  // A long run of cursor-downs at the bottom row: each row it scrolls off is
  // in the output by the time the next byte is printed, whatever comes after,
  // so that memory does not grow with the run.
  for (const bool colour : {false, true}) {
    std::string out;
    TextRenderer renderer(out, colour, 6);
    Screen screen(ScreenShape{}, &renderer);
    testing::print_all(screen, std::string(24, '\x11'));
    EXPECT_EQ(out, "");
    for (int i = 1; i <= 1000; ++i) {
      out.clear();
      screen.print(0x11);
      ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    }
    out.clear();
    screen.print('A');
    renderer.finish(screen);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 25);
  }
}

TEST(TextRenderer, AKnownScreenRowByRow) {
  // The main menu of the BBS the corpus comes from: four boxes side by side,
  // their titles in the top lines, the pictures drawn with reverse blocks.
  std::string out;
  TextRenderer renderer(out, false, 6);
  Screen screen(ScreenShape{}, &renderer);
  testing::print_all(screen, file_bytes(CORPUS_DIR "/cbm/menu_main.seq"));
  renderer.finish(screen);
  std::vector<std::string> rows;
  for (std::size_t start = 0, nl; (nl = out.find('\n', start)) != std::string::npos;
       start = nl + 1) {
    rows.push_back(out.substr(start, nl - start));
  }
  ASSERT_EQ(rows.size(), 25u);
  EXPECT_EQ(rows[3], "");
  EXPECT_EQ(rows[4], "   ┌──News───┐┌──News───┐┌Games┐┌Files┐");
  EXPECT_EQ(rows[5], "   │  ▄██▙▖  ││█████████││ ▄█▙▖││ ▗▄  │");
  EXPECT_EQ(rows[12], "   └─────────┘└─────────┘└─────┘└─────┘");
  EXPECT_EQ(rows[19], "   │ ▀█▐9▌ChatGPT  ││▐A▌Patrons       │");
  EXPECT_EQ(rows[24], "    -=Dial Up +390522750051=-   ▐.▌Exit");
  // The flag's three colours: green, white, red reverse spaces.
  EXPECT_EQ(screen.cell(5, 15).code, 32 | 0x80);
  EXPECT_EQ(screen.cell(5, 15).colour, 5);
  EXPECT_EQ(screen.cell(5, 18).colour, 1);
  EXPECT_EQ(screen.cell(5, 21).colour, 2);
}

TEST(TextRenderer, ColouredRowsSpanTheScreenOnItsBackground) {
  std::string out;
  TextRenderer renderer(out, true, 0);
  Screen screen(ScreenShape{}, &renderer);
  screen.print('\x05');
  screen.print('A');
  renderer.finish(screen);
  // One row: white on black, then the rest of the 40 columns on black.
  EXPECT_EQ(out, "\x1b[38;2;255;255;255m\x1b[48;2;0;0;0ma" + std::string(39, ' ') + "\x1b[0m\n");
}

TEST(TextRenderer, AColourIsWrittenOnlyWhereItChanges) {
  // Two rows of white, a reverse cell between them and a blank row: within a
  // line a colour is written where it changes only; each line sets its own
  // colours (a blank one only its background) and ends with the terminal's,
  // so that every line reads the same alone.
  std::string out;
  TextRenderer renderer(out, true, 0);
  Screen screen(ScreenShape{}, &renderer);
  testing::print_all(screen,
                     "\x05"
                     "AB\x12"
                     "C\x92"
                     "D\r\rE");
  renderer.finish(screen);
  const std::string white = "\x1b[38;2;255;255;255m";
  const std::string on_black = "\x1b[48;2;0;0;0m";
  const std::string black = "\x1b[38;2;0;0;0m";
  const std::string on_white = "\x1b[48;2;255;255;255m";
  const std::string rest(36, ' ');
  EXPECT_EQ(out, white + on_black + "ab" + black + on_white + "c" + white + on_black + "d" + rest +
                     "\x1b[0m\n" + on_black + std::string(40, ' ') + "\x1b[0m\n" + white +
                     on_black + "e" + std::string(39, ' ') + "\x1b[0m\n");
}

}  // namespace
}  // namespace cbm_screen

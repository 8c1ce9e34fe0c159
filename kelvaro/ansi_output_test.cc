// kelvaro --ansi's screens checked from the other side: drawn by ansilove, the
// art scene's reference renderer, cell by cell against the CBM screen, and read
// back by dusmeri --ansi's conversion into the same cells.

#include "kelvaro/ansi_output.h"

#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ansi/ansi_conversion.h"
#include "ansi/pc_colours.h"
#include "ansi/screen_text.h"
#include "chars/cp437.h"
#include "dusmeri/charset_tables.h"
#include "screen/text_renderer.h"

namespace kelvaro {
namespace {

constexpr int kBackground = cbm_palette::kStartBackground;

// Every printable code in each colour, plain and in reverse video (the quote
// left out: it would start quote mode).
ByteString every_glyph() {
  ByteString bytes;
  for (const cbm_palette::Colour& colour : cbm_palette::kColours) {
    bytes += static_cast<char>(colour.control_code);
    for (const bool reverse : {false, true}) {
      if (reverse) bytes += '\x12';
      for (int k = 32; k < 192; ++k) {
        if (k == 34 || (k >= 128 && k < 160)) continue;
        bytes += static_cast<char>(k);
      }
      if (reverse) bytes += '\x92';
    }
  }
  return bytes;
}

cbm_screen::Screen printed(ByteView bytes, CbmCharset set, int rows) {
  cbm_screen::ScreenShape shape;
  shape.rows = rows;
  shape.charset = set;
  cbm_screen::Screen screen(shape);
  screen.print(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             bytes.size()));
  return screen;
}

// The ANSI screen kelvaro --ansi writes for the screen's rows.
ByteString ansi_of(const cbm_screen::Screen& screen) {
  ansi::AnsiScreenWriter writer(ansi_write_options({false, false, kBackground}));
  ByteString out;
  for (int r = 0; r < cbm_screen::screen_rows_written(screen); ++r) {
    writer.write_row(screen.row(r), screen.charset(), out);
  }
  writer.finish(out);
  return out;
}

// The glyph of a cell; the shifted space is a space.
char32_t glyph_of(const cbm_screen::Cell& c, CbmCharset set) {
  const char32_t glyph = cbm_unicode(c.petscii(), set);
  return glyph == 0xA0 ? U' ' : glyph;
}

// Whether the PC shows `glyph` itself: code page 437 has it, or the PC shows it
// for a control byte it does not act on (the suits, arrows, ...).
bool pc_has(char32_t glyph) {
  if (cp437_byte_for(glyph) != 0) return true;
  for (std::uint8_t b = 1; b < 32; ++b) {
    const bool acted_on = b == 7 || b == 8 || b == 9 || b == 10 || b == 13 || b == 26 || b == 27;
    if (!acted_on && ansi::cp437_control_glyph(b) == glyph) return true;
  }
  return false;
}

TEST(KelvaroAnsi, ReadBackByDusmeriEveryCellWhoseGlyphBothSidesHave) {
  for (const CbmCharset set : {CbmCharset::text, CbmCharset::graphics}) {
    const cbm_screen::Screen screen = printed(every_glyph(), set, 110);
    ansi::AnsiOptions read;
    read.plan.background = kBackground;
    read.plan.set = set;
    read.plan.cbm_bytes = [set](char32_t c) {
      return dusmeri::translate_unicode_char(c, {set, dusmeri::TableForm::mended});
    };
    const ansi::AnsiConversion back = ansi::convert_ansi_screen(ansi_of(screen), read);
    const cbm_screen::Screen again = printed(back.cbm, set, 110);

    int compared = 0;
    int not_shown = 0;
    for (int r = 0; r < screen.rows(); ++r) {
      for (int col = 0; col < screen.width(); ++col) {
        const cbm_screen::Cell& want = screen.cell(r, col);
        const cbm_screen::Cell& got = again.cell(r, col);
        const char32_t glyph = glyph_of(want, set);
        if (!pc_has(glyph)) {
          ++not_shown;
          continue;
        }
        // A cell in the background's colour shows nothing but the background,
        // reversed or not.
        if (want.colour == kBackground) continue;
        const std::string where = "row " + std::to_string(r) + " column " + std::to_string(col);
        EXPECT_EQ(glyph_of(got, set), glyph) << where;
        if (want.blank() && !want.reverse()) continue;
        EXPECT_EQ(got.reverse(), want.reverse()) << where;
        const int pc = ansi::pc_colour_of_cbm(want.colour);
        if (ansi::nearest_cbm_colour(ansi::kPcColours[static_cast<std::size_t>(pc)]) ==
            want.colour) {
          EXPECT_EQ(got.colour, want.colour) << where;
        }
        ++compared;
      }
    }
    // Most of the glyphs are code page 437's; the quadrants, eighths and the
    // graphics set's arcs and diagonals are not.
    EXPECT_GT(compared, 2000);
    EXPECT_GT(not_shown, 0);
  }
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgb;
  ansi::Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture read_png_file(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
  }
  return p;
}

// The corpus's CBM menus, written as ANSI screens and drawn by ansilove: each
// cell shows the PC colours of its CBM cell (its colour and the screen's
// background, swapped in reverse video), a blank only its paper, the 40
// columns beyond black.
TEST(KelvaroAnsi, AnsiloveDrawsTheCbmScreensCells) {
  if (std::system("command -v ansilove >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "ansilove is not installed (tools/install-deps.sh test)";
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("kelvaro_ansi_test_" +
       std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"menu_main.seq", "alienocampus.seq"}) {
    std::ifstream in(std::filesystem::path(CORPUS_DIR) / "cbm" / name, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    const cbm_screen::Screen screen = printed(bytes.str(), CbmCharset::text, 25);
    const std::filesystem::path ans = dir / "screen.ans";
    const std::filesystem::path png = dir / "screen.png";
    std::ofstream(ans, std::ios::binary) << ansi_of(screen);
    const std::string command =
        "ansilove -q -S -o '" + png.string() + "' '" + ans.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Picture p = read_png_file(png.string());
    const int rows = cbm_screen::screen_rows_written(screen);
    ASSERT_EQ(p.width, 640) << name;
    ASSERT_GE(p.height, rows * 16) << name;

    const ansi::Rgb background =
        ansi::kPcColours[static_cast<std::size_t>(ansi::pc_colour_of_cbm(kBackground))];
    int wrong = 0;
    for (int r = 0; r < rows; ++r) {
      for (int col = 0; col < 80; ++col) {
        ansi::Rgb ink{0, 0, 0};
        ansi::Rgb paper{0, 0, 0};
        bool blank = true;
        if (col < 40) {
          const cbm_screen::Cell& c = screen.cell(r, col);
          const ansi::Rgb colour =
              ansi::kPcColours[static_cast<std::size_t>(ansi::pc_colour_of_cbm(c.colour))];
          ink = c.reverse() ? background : colour;
          paper = c.reverse() ? colour : background;
          blank = c.blank();
        }
        bool ok = true;
        for (int y = 0; y < 16 && ok; ++y) {
          for (int x = 0; x < 8 && ok; ++x) {
            const ansi::Rgb seen = p.at(col * 8 + x, r * 16 + y);
            ok = seen == paper || (!blank && seen == ink);
          }
        }
        if (!ok) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << name;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kelvaro

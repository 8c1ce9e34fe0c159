#include "screen/png_renderer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "failure/failure.h"
#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  cbm_palette::Rgb at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// Reads a PNG file back with libpng, as any viewer would.
Picture read_png(const std::string& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    ADD_FAILURE() << "not a PNG: " << image.message;
    return p;
  }
  image.format = PNG_FORMAT_RGB;
  p.width = static_cast<int>(image.width);
  p.height = static_cast<int>(image.height);
  p.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, p.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << "unreadable PNG: " << image.message;
  }
  return p;
}

cbm_palette::Rgb rgb_of(int colour) {
  return cbm_palette::kColours[static_cast<std::size_t>(colour)].rgb;
}

class PngRenderer : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    for (const std::string& f : default_font_files()) {
      if (!std::filesystem::exists(f))
        GTEST_SKIP() << f << " is missing (fonts-sixtyfour, fonts-unifont)";
    }
  }
  std::unique_ptr<CellFont> font(int scale) {
    return CellFont::open(default_font_files(), kCellPixels * scale);
  }
};

// The colours of every pixel of a cell, counted.
std::map<std::tuple<int, int, int>, int> cell_colours(const Picture& p, const PictureStyle& s,
                                                      int row, int column) {
  std::map<std::tuple<int, int, int>, int> colours;
  const int n = kCellPixels * s.scale;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const cbm_palette::Rgb c =
          p.at(kBorderWidth * s.scale + column * n + x, kBorderHeight * s.scale + row * n + y);
      ++colours[{c.r, c.g, c.b}];
    }
  }
  return colours;
}

std::tuple<int, int, int> key(int colour) {
  const cbm_palette::Rgb c = rgb_of(colour);
  return {c.r, c.g, c.b};
}

TEST_P(PngRenderer, CellsBorderAndColoursReadBack) {
  const int scale = GetParam();
  // Row 0: a red reverse space, a red A, a plain space; row 1: a green
  // reverse lower half block (162); the border yellow, the background black.
  Screen screen(ScreenShape{});
  testing::print_all(screen, std::string("\x1c\x12 \x92") + "A \r\x1e\x12\xa2");
  const PictureStyle style{scale, 0, 7};
  auto f = font(scale);
  ASSERT_TRUE(f);
  const Picture p = read_png(render_png(screen, *f, style));
  ASSERT_EQ(p.width, (40 * 8 + 2 * kBorderWidth) * scale);
  ASSERT_EQ(p.height, (25 * 8 + 2 * kBorderHeight) * scale);
  EXPECT_EQ(p.at(0, 0), rgb_of(7));
  EXPECT_EQ(p.at(p.width - 1, p.height - 1), rgb_of(7));
  EXPECT_EQ(p.at(kBorderWidth * scale - 1, kBorderHeight * scale), rgb_of(7));

  const int area = 64 * scale * scale;
  EXPECT_EQ(cell_colours(p, style, 0, 0),
            (std::map<std::tuple<int, int, int>, int>{{key(2), area}}));
  const auto letter = cell_colours(p, style, 0, 1);
  EXPECT_EQ(letter.size(), 2u);  // red ink on black, nothing else
  EXPECT_GT(letter.at(key(2)), area / 10);
  EXPECT_GT(letter.at(key(0)), area / 2);
  EXPECT_EQ(cell_colours(p, style, 0, 2),
            (std::map<std::tuple<int, int, int>, int>{{key(0), area}}));
  // The reverse lower half: green above, black below.
  const auto half = cell_colours(p, style, 1, 0);
  EXPECT_EQ(half,
            (std::map<std::tuple<int, int, int>, int>{{key(5), area / 2}, {key(0), area / 2}}));
  const int n = 8 * scale;
  EXPECT_EQ(p.at(kBorderWidth * scale, kBorderHeight * scale + n), rgb_of(5));
  EXPECT_EQ(p.at(kBorderWidth * scale, kBorderHeight * scale + 2 * n - 1), rgb_of(0));
  // The rest of the screen is background.
  EXPECT_EQ(cell_colours(p, style, 24, 39),
            (std::map<std::tuple<int, int, int>, int>{{key(0), area}}));
}

INSTANTIATE_TEST_SUITE_P(Scales, PngRenderer, ::testing::Values(1, 2, 3, 4));

// The ink of a cell, row by row, as text: '#' where the pixel has `ink`.
std::string cell_ink(const Picture& p, const PictureStyle& s, int row, int column, int ink) {
  std::string text;
  const int n = kCellPixels * s.scale;
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      const cbm_palette::Rgb c =
          p.at(kBorderWidth * s.scale + column * n + x, kBorderHeight * s.scale + row * n + y);
      text += c == rgb_of(ink) ? '#' : '.';
    }
    text += '\n';
  }
  return text;
}

// The ink of a cell at scale 1 drawn `scale` times as large.
std::string magnified(const std::string& cell, int scale) {
  std::string out;
  for (std::size_t start = 0; start < cell.size(); start += 9) {
    std::string row;
    for (int x = 0; x < 8; ++x) row.append(static_cast<std::size_t>(scale), cell[start + x]);
    for (int i = 0; i < scale; ++i) out += row + '\n';
  }
  return out;
}

TEST_P(PngRenderer, GlyphsKeepTheirShapeOnWholePixels) {
  // White on black, the text set: the checkerboard (166), 8, B, and a block
  // graphic of the machine, the lower left quarter block (187).
  const int scale = GetParam();
  Screen screen(ScreenShape{});
  testing::print_all(screen, "\x05\xa6\x38\xc2\xbb");
  const PictureStyle style{scale, 0, 0};
  auto f = font(scale);
  auto one = font(1);
  ASSERT_TRUE(f && one);
  const Picture p = read_png(render_png(screen, *f, style));
  const Picture small = read_png(render_png(screen, *one, PictureStyle{1, 0, 0}));
  const std::string checker = cell_ink(small, PictureStyle{1, 0, 0}, 0, 0, 1);
  // At the machine's size the checkerboard alternates in every row and column.
  for (std::size_t y = 0; y < 8; ++y) {
    for (std::size_t x = 0; x < 8; ++x) {
      const char c = checker[y * 9 + x];
      if (x > 0) {
        EXPECT_NE(c, checker[y * 9 + x - 1]) << checker;
      }
      if (y > 0) {
        EXPECT_NE(c, checker[(y - 1) * 9 + x]) << checker;
      }
    }
  }
  EXPECT_NE(cell_ink(small, PictureStyle{1, 0, 0}, 0, 1, 1),
            cell_ink(small, PictureStyle{1, 0, 0}, 0, 2, 1));
  // The machine's block graphics fill whole pixels of the machine at any scale.
  EXPECT_EQ(cell_ink(p, style, 0, 3, 1), magnified("........\n........\n........\n........\n"
                                                   "####....\n####....\n####....\n####....\n",
                                                   scale));
  if (scale % 2 == 1) {
    // Odd scales draw the machine's pixels: the cells at 1, magnified.
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(cell_ink(p, style, 0, column, 1),
                magnified(cell_ink(small, PictureStyle{1, 0, 0}, 0, column, 1), scale));
    }
  } else {
    // Even scales draw the font's own pixels, each on a square of whole ones:
    // the one-pixel shade of Unifont in checks of 2 by 1 at scale 2.
    const std::string shade = cell_ink(p, style, 0, 0, 1);
    const int k = scale / 2;
    const int n = 8 * scale;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const bool ink = ((x / (2 * k)) + (y / k)) % 2 == 0;
        EXPECT_EQ(shade[static_cast<std::size_t>(y * (n + 1) + x)], ink ? '#' : '.') << shade;
      }
    }
  }
}

TEST_P(PngRenderer, EightyColumnsHaveTheMachinesShape) {
  // The 80-column screen is as wide as the 40-column one on the monitor: its
  // pixels are twice as tall as wide, border included. Each glyph is the
  // 40-column one with every row drawn twice.
  const int scale = GetParam();
  auto f = font(scale);
  ASSERT_TRUE(f);
  const PictureStyle style{scale, 0, 7};
  Screen narrow(ScreenShape{});
  Screen wide(ScreenShape{.width = 80});
  for (Screen* screen : {&narrow, &wide}) testing::print_all(*screen, "\x05\xa6\x38\xc2\xbb");
  const Picture n = read_png(render_png(narrow, *f, style));
  const Picture w = read_png(render_png(wide, *f, style));
  ASSERT_EQ(w.width, (80 * 8 + 2 * 2 * kBorderWidth) * scale);
  ASSERT_EQ(w.height, (25 * 16 + 2 * 2 * kBorderHeight) * scale);
  EXPECT_EQ(w.width, 2 * n.width);
  EXPECT_EQ(w.height, 2 * n.height);
  const int cell = 8 * scale;
  for (int column = 0; column < 4; ++column) {
    for (int y = 0; y < 2 * cell; ++y) {
      for (int x = 0; x < cell; ++x) {
        const cbm_palette::Rgb got =
            w.at(2 * kBorderWidth * scale + column * cell + x, 2 * kBorderHeight * scale + y);
        const cbm_palette::Rgb want =
            n.at(kBorderWidth * scale + column * cell + x, kBorderHeight * scale + y / 2);
        ASSERT_EQ(got, want) << "column " << column << " at " << x << "," << y;
      }
    }
  }
  EXPECT_EQ(w.at(2 * kBorderWidth * scale - 1, w.height / 2), rgb_of(7));
  EXPECT_EQ(w.at(2 * kBorderWidth * scale, 2 * kBorderHeight * scale - 1), rgb_of(7));
  EXPECT_EQ(w.at(2 * kBorderWidth * scale, 2 * kBorderHeight * scale + 2 * cell), rgb_of(0));
}

TEST_F(PngRenderer, TheDefaultFontDrawsTheMachinesGlyphs) {
  // At scale 1, the machine's pixels: the C-64 font's strokes two pixels
  // wide (the A), its line graphics from its private-use range (the centre
  // lines, 64 and 93 in the graphics set), a corner that it lacks from
  // Unifont (176, the box corner, one pixel wide).
  Screen screen(ScreenShape{.charset = CbmCharset::graphics});
  testing::print_all(screen,
                     "\x05"
                     "A\xc0\xdd\xb0");
  auto f = font(1);
  ASSERT_TRUE(f);
  const PictureStyle style{1, 0, 0};
  const Picture p = read_png(render_png(screen, *f, style));
  EXPECT_EQ(cell_ink(p, style, 0, 0, 1),
            "...##...\n..####..\n.##..##.\n.######.\n.##..##.\n.##..##.\n.##..##.\n........\n");
  EXPECT_EQ(cell_ink(p, style, 0, 1, 1),
            "........\n........\n........\n########\n########\n........\n........\n........\n");
  EXPECT_EQ(cell_ink(p, style, 0, 2, 1),
            "...##...\n...##...\n...##...\n...##...\n...##...\n...##...\n...##...\n...##...\n");
  EXPECT_EQ(cell_ink(p, style, 0, 3, 1),
            "........\n........\n........\n....####\n....#...\n....#...\n....#...\n....#...\n");
}

TEST_F(PngRenderer, AFileSentInPiecesIsTheFileMadeWhole) {
  // A tall screen full of glyphs in every colour: its file is far larger
  // than a piece, so it goes through the sink in several.
  Screen screen(ScreenShape{.width = 80, .rows = 300});
  std::string bytes;
  for (int i = 0; i < 80 * 300 - 1; ++i) {
    if (i % 7 == 0) bytes += static_cast<char>("\x05\x1c\x1e\x1f\x81\x9c\x9e"[i / 7 % 7]);
    bytes += static_cast<char>(33 + (i * 37) % 90);
  }
  testing::print_all(screen, bytes);
  auto f = font(1);
  ASSERT_TRUE(f);
  const PictureStyle style{1, 6, 14};
  const std::string whole = render_png(screen, *f, style);
  std::string pieces;
  int count = 0;
  const std::string rest = render_png(screen, *f, style, [&](std::string_view piece) {
    pieces.append(piece);
    ++count;
  });
  EXPECT_GT(count, 1);
  EXPECT_EQ(pieces + rest, whole);
  // And the picture drawn whole first gives the same file.
  const std::vector<PictureRow> rows = screen_rows(screen);
  EXPECT_EQ(encode_png(draw_picture(rows, screen.width(), *f, style)), whole);
}

TEST(EncodePng, EveryColourOfEveryPixelReadsBack) {
  // An odd width, so that the last byte of each packed row holds one pixel,
  // and each of the 16 colours in turn.
  for (const int width : {1, 7, 16}) {
    IndexedPicture picture{width, 5, {}};
    for (int i = 0; i < width * 5; ++i) picture.pixels.push_back(static_cast<std::uint8_t>(i % 16));
    const Picture back = read_png(encode_png(picture));
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < width; ++x) {
        EXPECT_EQ(back.at(x, y), rgb_of((y * width + x) % 16)) << x << "," << y;
      }
    }
  }
}

// The failure of opening `files`: its file and message; "" when they open.
std::pair<std::string, std::string> open_failure(const std::vector<std::string>& files) {
  try {
    CellFont::open(files, 16);
  } catch (const RunFailure& failure) {
    return {failure.path, failure.message};
  }
  return {};
}

TEST(CellFontOpen, AFontThatCannotBeUsedSaysWhichAndWhy) {
  EXPECT_EQ(open_failure({"/nonexistent/font.otf"}),
            std::make_pair(std::string("/nonexistent/font.otf"),
                           std::string("the font cannot be opened (no such file, or not "
                                       "readable)")));
  EXPECT_EQ(open_failure({CORPUS_DIR "/cbm/bart.seq"}).second,
            "the font is not a font file FreeType can read");
  // A real font cut short, at several lengths: each says the file is damaged,
  // never a bare error number, and a whole one opens.
  const std::string whole = default_font_files().front();
  if (!std::filesystem::exists(whole)) GTEST_SKIP() << whole << " is missing (fonts-unifont)";
  const std::string bytes = testing::file_bytes(whole);
  const std::filesystem::path cut =
      std::filesystem::temp_directory_path() /
      ("cut_font_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + ".otf");
  for (const std::size_t length :
       {std::size_t{12}, std::size_t{300}, std::size_t{4096}, bytes.size() / 2}) {
    SCOPED_TRACE(length);
    {
      std::ofstream out(cut, std::ios::binary | std::ios::trunc);
      out.write(bytes.data(), static_cast<std::streamsize>(length));
    }
    const auto [path, message] = open_failure({cut.string()});
    EXPECT_EQ(path, cut.string());
    EXPECT_TRUE(message.starts_with("the font is damaged or cut short (FreeType: ") ||
                message == "the font is not a font file FreeType can read")
        << message;
  }
  std::filesystem::remove(cut);
  EXPECT_EQ(open_failure({whole}), std::make_pair(std::string(), std::string()));
}

}  // namespace
}  // namespace cbm_screen

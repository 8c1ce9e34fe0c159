#include "screen/gif_renderer.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "screen/screen_test_support.h"

namespace cbm_screen {
namespace {

// A GIF file read back whole by giflib, as a viewer reads it.
struct ReadGif {
  GifFileType* gif = nullptr;
  std::string bytes;
  std::size_t at = 0;
  explicit ReadGif(std::string file) : bytes(std::move(file)) {
    int error = 0;
    gif = DGifOpen(this, read_bytes, &error);
    if (!gif) {
      ADD_FAILURE() << "giflib cannot open it: " << GifErrorString(error);
      return;
    }
    if (DGifSlurp(gif) != GIF_OK) ADD_FAILURE() << "giflib: " << GifErrorString(gif->Error);
  }
  ~ReadGif() {
    if (gif) DGifCloseFile(gif, nullptr);
  }
  ReadGif(const ReadGif&) = delete;
  ReadGif& operator=(const ReadGif&) = delete;
  static int read_bytes(GifFileType* g, GifByteType* out, int n) {
    auto* self = static_cast<ReadGif*>(g->UserData);
    const std::size_t take = std::min(static_cast<std::size_t>(n), self->bytes.size() - self->at);
    std::copy_n(self->bytes.begin() + static_cast<std::ptrdiff_t>(self->at), take, out);
    self->at += take;
    return static_cast<int>(take);
  }
  int delay(int frame) const {
    GraphicsControlBlock control{};
    DGifSavedExtensionToGCB(gif, frame, &control);
    return control.DelayTime;
  }
};

class GifRenderer : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const std::string& f : default_font_files()) {
      if (!std::filesystem::exists(f))
        GTEST_SKIP() << f << " is missing (fonts-sixtyfour, fonts-unifont)";
    }
  }
};

TEST_F(GifRenderer, FramesReadBackAsWrittenInTheMachinesColours) {
  GifEncoder gif(6, 4);
  PlacedPicture whole{{6, 4, std::vector<std::uint8_t>(24, 14)}, 0, 0};
  PlacedPicture part{{2, 1, {1, 15}}, 3, 2};
  gif.add_frame(whole, 7);
  gif.add_frame(part, 65535);
  gif.finish();
  ReadGif back(gif.take_output());
  ASSERT_NE(back.gif, nullptr);
  EXPECT_EQ(back.gif->SWidth, 6);
  EXPECT_EQ(back.gif->SHeight, 4);
  ASSERT_EQ(back.gif->ImageCount, 2);
  ASSERT_NE(back.gif->SColorMap, nullptr);
  ASSERT_EQ(back.gif->SColorMap->ColorCount, 16);
  for (int i = 0; i < 16; ++i) {
    const cbm_palette::Rgb rgb = cbm_palette::kColours[static_cast<std::size_t>(i)].rgb;
    const GifColorType c = back.gif->SColorMap->Colors[i];
    EXPECT_EQ((std::array<int, 3>{c.Red, c.Green, c.Blue}),
              (std::array<int, 3>{rgb.r, rgb.g, rgb.b}));
  }
  EXPECT_EQ(back.delay(0), 7);
  EXPECT_EQ(back.delay(1), 65535);
  const SavedImage& second = back.gif->SavedImages[1];
  EXPECT_EQ(second.ImageDesc.Left, 3);
  EXPECT_EQ(second.ImageDesc.Top, 2);
  EXPECT_EQ(second.ImageDesc.Width, 2);
  EXPECT_EQ(second.ImageDesc.Height, 1);
  EXPECT_EQ(second.RasterBits[0], 1);
  EXPECT_EQ(second.RasterBits[1], 15);
  EXPECT_EQ(back.gif->SavedImages[0].RasterBits[23], 14);
}

TEST_F(GifRenderer, AnAreaIsThoseCellsOfTheWholePicture) {
  for (const int width : {40, 80}) {
    for (const int scale : {1, 2, 3}) {
      Screen screen({.width = width});
      testing::print_all(screen,
                         "\x1c"
                         "HELLO\r\x12"
                         "WORLD\x92\r\r   \x9e"
                         "X");
      auto font = CellFont::open(default_font_files(), kCellPixels * scale);
      const PictureStyle style{scale, 6, 14};
      const std::vector<PictureRow> rows = screen_rows(screen);
      const IndexedPicture whole = draw_picture(rows, width, *font, style);
      const PlacedPicture all = draw_area(screen, {0, 0, 25, width}, *font, style);
      EXPECT_EQ(all.picture.pixels, whole.pixels);
      const PlacedPicture part = draw_area(screen, {1, 2, 4, 5}, *font, style);
      const int aspect = pixel_aspect(width);
      EXPECT_EQ(part.picture.width, 3 * 8 * scale);
      EXPECT_EQ(part.picture.height, 3 * 8 * scale * aspect);
      EXPECT_EQ(part.left, (kBorderWidth * aspect + 2 * 8) * scale);
      EXPECT_EQ(part.top, (kBorderHeight + 8) * scale * aspect);
      for (int y = 0; y < part.picture.height; ++y) {
        for (int x = 0; x < part.picture.width; ++x) {
          ASSERT_EQ(
              part.picture.pixels[static_cast<std::size_t>(y * part.picture.width + x)],
              whole.pixels[static_cast<std::size_t>((part.top + y) * whole.width + part.left + x)])
              << width << " " << scale << " " << x << "," << y;
        }
      }
    }
  }
}

// A frame drawn a line at a time from the cells taken is the frame of the
// picture draw_area cuts, byte for byte; with a sink, its pieces and what
// is left make the same file.
TEST_F(GifRenderer, AnAreaDrawnALineAtATimeIsTheAreaCut) {
  for (const int width : {40, 80}) {
    for (const int scale : {1, 2, 16}) {
      Screen screen({.width = width});
      testing::print_all(screen,
                         "\x1c"
                         "HELLO\r\x12"
                         "WORLD\x92\r\r   \x9e"
                         "X\x0e\xa6\xb0");
      auto font = CellFont::built_in(kCellPixels * scale);
      const PictureStyle style{scale, 6, 14};
      const PictureSize size = picture_size(width, screen.rows(), style);
      const std::vector<CellArea> areas = {{0, 0, 25, width}, {1, 2, 4, 5}, {24, 0, 25, 1}};
      GifEncoder cut(static_cast<int>(size.width), static_cast<int>(size.height));
      GifEncoder drawn(static_cast<int>(size.width), static_cast<int>(size.height));
      std::string pieces;
      drawn.set_sink([&pieces](std::string_view piece) { pieces.append(piece); });
      for (const CellArea& area : areas) {
        cut.add_frame(draw_area(screen, area, *font, style), 3);
        drawn.add_area(take_area(screen, area), *font, style, 3);
      }
      cut.finish();
      drawn.finish();
      const std::string whole = cut.take_output();
      EXPECT_EQ(pieces + drawn.take_output(), whole) << width << " " << scale;
      // A large frame goes out in pieces as it is made.
      EXPECT_EQ(!pieces.empty(), scale == 16) << width << " " << scale;
    }
  }
}

}  // namespace
}  // namespace cbm_screen

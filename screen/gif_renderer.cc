#include "screen/gif_renderer.h"

#include <gif_lib.h>

#include <new>
#include <vector>

#include "failure/failure.h"

namespace cbm_screen {

PlacedPicture draw_area(const Screen& screen, const CellArea& area, CellFont& font,
                        const PictureStyle& style) {
  std::vector<PictureRow> rows;
  for (int r = area.top; r < area.bottom; ++r) rows.push_back({screen.row(r), screen.charset()});
  const IndexedPicture band = draw_picture(rows, screen.width(), font, style);
  const bool whole = area == CellArea{0, 0, screen.rows(), screen.width()};
  if (whole) return {band, 0, 0};
  // The band is drawn inside its own border; the border's size and a cell's
  // follow from the picture's size.
  const PictureSize one = picture_size(screen.width(), 1, style);
  const PictureSize two = picture_size(screen.width(), 2, style);
  const auto cell_height = static_cast<int>(two.height - one.height);
  const int cell_width = font.size();
  const auto border_left = static_cast<int>((one.width - 1LL * cell_width * screen.width()) / 2);
  const auto border_top = static_cast<int>((one.height - cell_height) / 2);
  PlacedPicture part;
  part.picture.width = (area.right - area.left) * cell_width;
  part.picture.height = (area.bottom - area.top) * cell_height;
  part.left = border_left + area.left * cell_width;
  part.top = border_top + area.top * cell_height;
  part.picture.pixels.resize(static_cast<std::size_t>(part.picture.width) *
                             static_cast<std::size_t>(part.picture.height));
  for (int y = 0; y < part.picture.height; ++y) {
    const std::uint8_t* from =
        band.pixels.data() + static_cast<std::size_t>(border_top + y) * band.width + part.left;
    std::copy(from, from + part.picture.width,
              part.picture.pixels.data() + static_cast<std::size_t>(y) * part.picture.width);
  }
  return part;
}

GifEncoder::GifEncoder(int width, int height) {
  int error = 0;
  gif_ = EGifOpen(this, write_bytes, &error);
  if (!gif_) fail(error);
  EGifSetGifVersion(gif_, true);
  GifColorType colours[16];
  for (int i = 0; i < 16; ++i) {
    const cbm_palette::Rgb rgb = cbm_palette::kColours[static_cast<std::size_t>(i)].rgb;
    colours[i] = {rgb.r, rgb.g, rgb.b};
  }
  ColorMapObject* map = GifMakeMapObject(16, colours);
  if (!map) fail(E_GIF_ERR_NOT_ENOUGH_MEM);
  // The screen's description keeps a copy of the colour table.
  const int put = EGifPutScreenDesc(gif_, width, height, 4, 0, map);
  GifFreeMapObject(map);
  if (put != GIF_OK) fail(gif_->Error);
}

GifEncoder::~GifEncoder() {
  if (gif_) EGifCloseFile(gif_, nullptr);
}

void GifEncoder::add_frame(const PlacedPicture& frame, int delay) {
  const IndexedPicture& p = frame.picture;
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif_, frame.left, frame.top, p.width, p.height, false, nullptr) != GIF_OK) {
    fail(gif_->Error);
  }
  // giflib takes the rows as writable; they are only read.
  std::vector<GifPixelType> row(static_cast<std::size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* from = p.pixels.data() + static_cast<std::size_t>(y) * p.width;
    std::copy(from, from + p.width, row.begin());
    if (EGifPutLine(gif_, row.data(), p.width) != GIF_OK) fail(gif_->Error);
  }
}

void GifEncoder::finish() {
  int error = 0;
  GifFileType* gif = gif_;
  gif_ = nullptr;
  if (EGifCloseFile(gif, &error) != GIF_OK) fail(error);
}

std::string GifEncoder::take_output() {
  std::string out;
  out.swap(out_);
  return out;
}

int GifEncoder::write_bytes(GifFileType* gif, const std::uint8_t* data, int length) {
  auto* self = static_cast<GifEncoder*>(gif->UserData);
  try {
    self->out_.append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(length));
  } catch (const std::bad_alloc&) {
    return 0;  // giflib fails the call, as for a full disk
  }
  self->size_ += length;
  return length;
}

void GifEncoder::fail(int error) const {
  const char* words = GifErrorString(error);
  fail_file(std::string("giflib: ") + (words ? words : "failed"));
}

}  // namespace cbm_screen

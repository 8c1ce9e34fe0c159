#include "screen/gif_renderer.h"

#include <gif_lib.h>

#include <new>
#include <vector>

#include "failure/failure.h"

namespace cbm_screen {

namespace {

// How big the compressed file grows before a piece of it goes to the sink.
constexpr std::size_t kPiece = std::size_t{16} * 1024;

// Where the cells of `area` lie in the picture of a screen of `columns` by
// `rows` cells, and which lines of the picture of its band of rows (drawn
// inside its own border) hold them.
struct AreaPlace {
  bool whole = false;
  int left = 0;  // in the picture, and in the band's lines
  int top = 0;   // in the picture
  int width = 0;
  int height = 0;
  int band_top = 0;  // the band's first line of the cells
};

AreaPlace place_of(int columns, int rows, const CellArea& area, int cell_width,
                   const PictureStyle& style) {
  AreaPlace place;
  place.whole = area == CellArea{0, 0, rows, columns};
  // The band is drawn inside its own border; the border's size and a cell's
  // follow from the picture's size.
  const PictureSize one = picture_size(columns, 1, style);
  const PictureSize two = picture_size(columns, 2, style);
  const auto cell_height = static_cast<int>(two.height - one.height);
  const auto border_left = static_cast<int>((one.width - 1LL * cell_width * columns) / 2);
  const auto border_top = static_cast<int>((one.height - cell_height) / 2);
  if (place.whole) {
    const PictureSize all = picture_size(columns, rows, style);
    place.width = static_cast<int>(all.width);
    place.height = static_cast<int>(all.height);
    return place;
  }
  place.width = (area.right - area.left) * cell_width;
  place.height = (area.bottom - area.top) * cell_height;
  place.left = border_left + area.left * cell_width;
  place.top = border_top + area.top * cell_height;
  place.band_top = border_top;
  return place;
}

}  // namespace

PlacedPicture draw_area(const Screen& screen, const CellArea& area, CellFont& font,
                        const PictureStyle& style) {
  std::vector<PictureRow> rows;
  for (int r = area.top; r < area.bottom; ++r) rows.push_back({screen.row(r), screen.charset()});
  const IndexedPicture band = draw_picture(rows, screen.width(), font, style);
  const AreaPlace place = place_of(screen.width(), screen.rows(), area, font.size(), style);
  if (place.whole) return {band, 0, 0};
  PlacedPicture part;
  part.picture.width = place.width;
  part.picture.height = place.height;
  part.left = place.left;
  part.top = place.top;
  part.picture.pixels.resize(static_cast<std::size_t>(part.picture.width) *
                             static_cast<std::size_t>(part.picture.height));
  for (int y = 0; y < part.picture.height; ++y) {
    const std::uint8_t* from =
        band.pixels.data() + static_cast<std::size_t>(place.band_top + y) * band.width + part.left;
    std::copy(from, from + part.picture.width,
              part.picture.pixels.data() + static_cast<std::size_t>(y) * part.picture.width);
  }
  return part;
}

AreaCells take_area(const Screen& screen, const CellArea& area) {
  AreaCells taken;
  taken.area = area;
  taken.columns = screen.width();
  taken.rows = screen.rows();
  taken.set = screen.charset();
  for (int r = area.top; r < area.bottom; ++r) {
    const std::span<const Cell> row = screen.row(r);
    taken.cells.insert(taken.cells.end(), row.begin(), row.end());
  }
  return taken;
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

void GifEncoder::start_frame(int left, int top, int width, int height, int delay) {
  GraphicsControlBlock control{};
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  const std::size_t length = EGifGCBToExtension(&control, extension);
  if (EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) !=
          GIF_OK ||
      EGifPutImageDesc(gif_, left, top, width, height, false, nullptr) != GIF_OK) {
    fail(gif_->Error);
  }
}

void GifEncoder::put_line(GifPixelType* line, int width) {
  if (EGifPutLine(gif_, line, width) != GIF_OK) fail(gif_->Error);
}

void GifEncoder::add_frame(const PlacedPicture& frame, int delay) {
  const IndexedPicture& p = frame.picture;
  start_frame(frame.left, frame.top, p.width, p.height, delay);
  // giflib takes the rows as writable; they are only read.
  std::vector<GifPixelType> row(static_cast<std::size_t>(p.width));
  for (int y = 0; y < p.height; ++y) {
    const std::uint8_t* from = p.pixels.data() + static_cast<std::size_t>(y) * p.width;
    std::copy(from, from + p.width, row.begin());
    put_line(row.data(), p.width);
  }
}

void GifEncoder::add_area(const AreaCells& cells, CellFont& font, const PictureStyle& style,
                          int delay) {
  const AreaPlace place = place_of(cells.columns, cells.rows, cells.area, font.size(), style);
  std::vector<PictureRow> rows;
  const auto columns = static_cast<std::size_t>(cells.columns);
  for (std::size_t r = 0; r * columns < cells.cells.size(); ++r) {
    rows.push_back({std::span<const Cell>(cells.cells).subspan(r * columns, columns), cells.set});
  }
  // The band's lines one at a time, as draw_area would cut them.
  PictureLines lines(rows, cells.columns, font, style);
  std::vector<std::uint8_t> line(static_cast<std::size_t>(lines.width()));
  start_frame(place.left, place.top, place.width, place.height, delay);
  for (int y = 0; y < place.height; ++y) {
    lines.line(place.band_top + y, line.data());
    put_line(line.data() + place.left, place.width);
    // Sent outside giflib's calls, so that what the sink throws never
    // passes through them.
    if (sink_ && out_.size() >= kPiece) {
      sink_(out_);
      out_.clear();
    }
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

#include "screen/png_renderer.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <new>

#include "failure/failure.h"
#include "screen/cell_glyph.h"

namespace cbm_screen {

PictureSize picture_size(int columns, long long rows, const PictureStyle& style) {
  const long long aspect = pixel_aspect(columns);
  const long long cell = static_cast<long long>(kCellPixels) * style.scale;
  return {columns * cell + 2LL * kBorderWidth * style.scale * aspect,
          rows * cell * aspect + 2LL * kBorderHeight * style.scale * aspect};
}

std::vector<PictureRow> screen_rows(const Screen& screen) {
  std::vector<PictureRow> rows;
  rows.reserve(static_cast<std::size_t>(screen.rows()));
  for (int r = 0; r < screen.rows(); ++r) rows.push_back({screen.row(r), screen.charset()});
  return rows;
}

PictureLines::PictureLines(std::span<const PictureRow> rows, int columns, CellFont& font,
                           const PictureStyle& style)
    : PictureLines(
          rows.size(), [rows](std::size_t r) { return rows[r]; }, columns, font, style) {}

PictureLines::PictureLines(std::size_t count, RowAt row_at, int columns, CellFont& font,
                           const PictureStyle& style)
    : count_(count),
      row_at_(std::move(row_at)),
      columns_(columns),
      font_(font),
      style_(style),
      aspect_(pixel_aspect(columns)),
      left_(kBorderWidth * style.scale * aspect_),
      top_(kBorderHeight * style.scale * aspect_),
      cell_height_(font.size() * aspect_) {
  const PictureSize size = picture_size(columns, static_cast<long long>(count), style);
  width_ = static_cast<int>(size.width);
  height_ = static_cast<int>(size.height);
}

void PictureLines::take_row(std::size_t r) {
  const PictureRow row = row_at_(r);
  const std::size_t cells =
      std::min(static_cast<std::size_t>(std::max(columns_, 0)), row.cells.size());
  glyphs_.resize(cells);
  inks_.resize(cells);
  papers_.resize(cells);
  for (std::size_t c = 0; c < cells; ++c) {
    const Cell& cl = row.cells[c];
    inks_[c] = static_cast<std::uint8_t>(cl.reverse() ? style_.background : cl.colour);
    papers_[c] = static_cast<std::uint8_t>(cl.reverse() ? cl.colour : style_.background);
    // The glyphs are kept by the font, each where it was first made.
    glyphs_[c] = &font_.glyph(cell_unicode(cl.code, row.set));
  }
  taken_ = r;
}

void PictureLines::line(int y, std::uint8_t* out) {
  const auto width = static_cast<std::size_t>(width_);
  std::fill(out, out + width, static_cast<std::uint8_t>(style_.border));
  const long long inside = static_cast<long long>(y) - top_;
  if (inside < 0 || inside >= static_cast<long long>(count_) * cell_height_) return;
  const auto r = static_cast<std::size_t>(inside / cell_height_);
  if (r != taken_) take_row(r);
  // Each row of the glyph `aspect` times, for pixels that tall; each of its
  // pixels `repeat` times in both directions, the cell's size.
  const int cell = font_.size();
  const int y_in_cell = static_cast<int>(inside % cell_height_ / aspect_);
  std::uint8_t* at = out + left_;
  for (std::size_t c = 0; c < glyphs_.size(); ++c, at += cell) {
    const CellFont::Glyph& glyph = *glyphs_[c];
    const std::uint8_t ink = inks_[c];
    const std::uint8_t paper = papers_[c];
    const int gy = y_in_cell / glyph.repeat;
    int x = 0;
    if (gy < glyph.grid) {
      const std::uint8_t* in =
          glyph.ink.data() + static_cast<std::size_t>(gy) * static_cast<std::size_t>(glyph.grid);
      for (int gx = 0; gx < glyph.grid && x < cell; ++gx) {
        const std::uint8_t colour = in[gx] ? ink : paper;
        for (int k = 0; k < glyph.repeat && x < cell; ++k) at[x++] = colour;
      }
    }
    for (; x < cell; ++x) at[x] = paper;
  }
}

IndexedPicture draw_picture(std::span<const PictureRow> rows, int columns, CellFont& font,
                            const PictureStyle& style) {
  PictureLines lines(rows, columns, font, style);
  IndexedPicture picture;
  picture.width = lines.width();
  picture.height = lines.height();
  const auto width = static_cast<std::size_t>(picture.width);
  picture.pixels.resize(width * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    lines.line(y, picture.pixels.data() + static_cast<std::size_t>(y) * width);
  }
  return picture;
}

namespace {

// How big the compressed file grows before a piece of it goes to the sink.
constexpr std::size_t kPiece = std::size_t{16} * 1024;

// libpng's callbacks. An error leaves libpng by its longjmp, back into
// write_rows; nothing between them has a destructor to skip.
struct PngOutput {
  std::string* out;
  std::string* error;
};

void append_output(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngOutput*>(png_get_io_ptr(png));
  bool appended = true;
  try {
    sink->out->append(reinterpret_cast<const char*>(data), length);
  } catch (const std::bad_alloc&) {
    appended = false;
  }
  if (!appended) png_error(png, "not enough memory for the picture");
}

void flush_nothing(png_structp) {}

void keep_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngOutput*>(png_get_error_ptr(png));
  sink->error->assign(message);
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The writer and its info, destroyed however encode_png is left.
struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// The bits of zlib's window: the smallest from 13 to 15 whose window reaches
// back two lines of `line_bytes` (each one byte more for its filter type),
// less the 262 bytes zlib keeps ahead of a match.
int window_bits(std::size_t line_bytes) {
  int bits = 13;
  while (bits < 15 && (std::size_t{1} << bits) - 262 < 2 * (line_bytes + 1)) ++bits;
  return bits;
}

// Starts the file: its header and palette.
bool write_start(png_structp png, png_infop info, int width, int height) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const cbm_palette::Rgb rgb = cbm_palette::kColours[static_cast<std::size_t>(i)].rgb;
    palette[i] = {rgb.r, rgb.g, rgb.b};
  }
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  // A picture in a palette compresses best unfiltered, as libpng advises.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  // zlib's state takes 4 times its window and 2^(9 + memory level) bytes
  // (256 KiB as zlib sets it). Its matches are mostly the same run of pixels
  // a line or two above, so a window of two lines loses little: 96 KiB in
  // all for the usual sizes, the file 1 % larger or less.
  png_set_compression_window_bits(png, window_bits(static_cast<std::size_t>(width + 1) / 2));
  png_set_compression_mem_level(png, 7);
  png_write_info(png, info);
  return true;
}

// Two pixels a byte: 16 colours need 4 bits.
void pack_line(const std::uint8_t* pixel, int width, png_bytep packed) {
  for (int x = 0; x < width; x += 2, pixel += 2) {
    const int right = x + 1 < width ? pixel[1] : 0;
    packed[x / 2] = static_cast<png_byte>(pixel[0] << 4 | right);
  }
}

// One packed line into libpng, which compresses it as it comes.
bool write_line(png_structp png, png_bytep packed) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, packed);
  return true;
}

bool write_end(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

// The PNG file of the `height` lines that `line` draws, each `width` pixels.
std::string encode_lines(int width, int height,
                         const std::function<const std::uint8_t*(int y)>& line,
                         const PngSink& sink) {
  std::string png;
  std::string error;
  std::vector<png_byte> packed(static_cast<std::size_t>(width + 1) / 2);
  PngOutput output{&png, &error};
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &output, keep_error, ignore_warning);
  writer.info = writer.png ? png_create_info_struct(writer.png) : nullptr;
  if (!writer.info) fail_file("libpng: not enough memory for the picture");
  png_set_write_fn(writer.png, &output, append_output, flush_nothing);
  if (!write_start(writer.png, writer.info, width, height)) fail_file("libpng: " + error);
  for (int y = 0; y < height; ++y) {
    pack_line(line(y), width, packed.data());
    if (!write_line(writer.png, packed.data())) fail_file("libpng: " + error);
    // Sent outside libpng's calls, so that what the sink throws never
    // passes through them.
    if (sink && png.size() >= kPiece) {
      sink(png);
      png.clear();
    }
  }
  if (!write_end(writer.png, writer.info)) fail_file("libpng: " + error);
  return png;
}

}  // namespace

std::string encode_png(const IndexedPicture& picture) {
  const auto width = static_cast<std::size_t>(picture.width);
  return encode_lines(
      picture.width, picture.height,
      [&](int y) { return picture.pixels.data() + static_cast<std::size_t>(y) * width; }, {});
}

std::string encode_png(PictureLines& lines, const PngSink& sink) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(lines.width()));
  return encode_lines(
      lines.width(), lines.height(),
      [&](int y) {
        lines.line(y, pixels.data());
        return pixels.data();
      },
      sink);
}

std::string render_png(const Screen& screen, CellFont& font, const PictureStyle& style,
                       const PngSink& sink) {
  const std::vector<PictureRow> rows = screen_rows(screen);
  PictureLines lines(rows, screen.width(), font, style);
  return encode_png(lines, sink);
}

}  // namespace cbm_screen

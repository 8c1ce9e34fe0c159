#include "screen/png_renderer.h"

#include <png.h>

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

IndexedPicture draw_picture(std::span<const PictureRow> rows, int columns, CellFont& font,
                            const PictureStyle& style) {
  const int cell = font.size();
  const int aspect = pixel_aspect(columns);
  const int left = kBorderWidth * style.scale * aspect;
  const int top = kBorderHeight * style.scale * aspect;
  const int cell_height = cell * aspect;
  const PictureSize size = picture_size(columns, static_cast<long long>(rows.size()), style);
  IndexedPicture picture;
  picture.width = static_cast<int>(size.width);
  picture.height = static_cast<int>(size.height);
  const auto width = static_cast<std::size_t>(picture.width);
  picture.pixels.assign(width * static_cast<std::size_t>(picture.height),
                        static_cast<std::uint8_t>(style.border));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const PictureRow& row = rows[r];
    for (int c = 0; c < columns && c < static_cast<int>(row.cells.size()); ++c) {
      const Cell& cl = row.cells[static_cast<std::size_t>(c)];
      const auto ink = static_cast<std::uint8_t>(cl.reverse() ? style.background : cl.colour);
      const auto paper = static_cast<std::uint8_t>(cl.reverse() ? cl.colour : style.background);
      const CellFont::Bitmap& glyph = font.glyph(cell_unicode(cl.code, row.set));
      std::uint8_t* out =
          picture.pixels.data() +
          (static_cast<std::size_t>(top) + r * static_cast<std::size_t>(cell_height)) * width +
          static_cast<std::size_t>(left + c * cell);
      // Each row of the glyph `aspect` times, for pixels that tall.
      for (int y = 0; y < cell_height; ++y, out += width) {
        const std::uint8_t* in = glyph.data() + static_cast<std::size_t>(y / aspect * cell);
        for (int x = 0; x < cell; ++x) out[x] = in[x] ? ink : paper;
      }
    }
  }
  return picture;
}

namespace {

// libpng's callbacks. An error leaves libpng by its longjmp, back into
// write_rows; nothing between them has a destructor to skip.
struct PngSink {
  std::string* out;
  std::string* error;
};

void append_output(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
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
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->error->assign(message);
  png_longjmp(png, 1);
}

void ignore_warning(png_structp, png_const_charp) {}

// The picture's rows, two pixels a byte (16 colours need 4 bits), into libpng,
// which compresses them as they come. `row` holds one packed row.
bool write_rows(png_structp png, png_infop info, const IndexedPicture& picture,
                const png_color* palette, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
               static_cast<png_uint_32>(picture.height), 4, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  // A picture in a palette compresses best unfiltered, as libpng advises.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  const std::uint8_t* pixel = picture.pixels.data();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; x += 2, pixel += 2) {
      const int right = x + 1 < picture.width ? pixel[1] : 0;
      row[x / 2] = static_cast<png_byte>(pixel[0] << 4 | right);
    }
    if (picture.width % 2 != 0) --pixel;
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::string encode_png(const IndexedPicture& picture) {
  png_color palette[16];
  for (int i = 0; i < 16; ++i) {
    const cbm_palette::Rgb rgb = cbm_palette::kColours[static_cast<std::size_t>(i)].rgb;
    palette[i] = {rgb.r, rgb.g, rgb.b};
  }
  std::string png;
  std::string error;
  std::vector<png_byte> row(static_cast<std::size_t>(picture.width + 1) / 2);
  PngSink sink{&png, &error};
  png_structp writer =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, keep_error, ignore_warning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    fail_file("libpng: not enough memory for the picture");
  }
  png_set_write_fn(writer, &sink, append_output, flush_nothing);
  const bool written = write_rows(writer, info, picture, palette, row.data());
  png_destroy_write_struct(&writer, &info);
  if (!written) fail_file("libpng: " + error);
  return png;
}

std::string render_png(const Screen& screen, CellFont& font, const PictureStyle& style) {
  const std::vector<PictureRow> rows = screen_rows(screen);
  return encode_png(draw_picture(rows, screen.width(), font, style));
}

}  // namespace cbm_screen

#pragma once

// The screen as an animated picture: each frame the cells that changed, drawn
// as the PNG's picture draws them, in the machine's 16 colours (the GIF's one
// colour table), written as a GIF by giflib as the frames come.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "screen/cbm_screen.h"
#include "screen/cell_font.h"
#include "screen/png_renderer.h"
#include "screen/screen_changes.h"

struct GifFileType;

namespace cbm_screen {

/// The longest a GIF frame can be shown, in hundredths of a second.
inline constexpr int kMaxGifDelay = 65535;

/// A part of a picture and where it goes: its top-left pixel at (left, top).
struct PlacedPicture {
  IndexedPicture picture;
  int left = 0;
  int top = 0;
};

/// The cells of `area` of `screen` as they are in its picture (draw_picture
/// with `font` and `style`, the border included when `area` is the whole
/// screen): the pixels of that rectangle and where they lie.
PlacedPicture draw_area(const Screen& screen, const CellArea& area, CellFont& font,
                        const PictureStyle& style);

/// The cells of an area of a screen as they are now, kept to be drawn as a
/// frame later: its band of rows, each the screen's width.
struct AreaCells {
  CellArea area;
  int columns = 0;  // of the screen
  int rows = 0;     // of the screen
  CbmCharset set = CbmCharset::text;
  std::vector<Cell> cells;
};
AreaCells take_area(const Screen& screen, const CellArea& area);

/// A GIF89a animation of `width` by `height` pixels, written as its frames
/// come: each frame is drawn over those before (they stay), shown for its
/// delay; it plays once and stays on its last frame. The bytes go out as
/// they are made (take_output), so no more than a frame is held.
class GifEncoder {
 public:
  /// A failure (fail_file) when giflib fails.
  GifEncoder(int width, int height);
  ~GifEncoder();
  GifEncoder(const GifEncoder&) = delete;
  GifEncoder& operator=(const GifEncoder&) = delete;

  /// Adds a frame, shown for `delay` hundredths of a second (0 to
  /// kMaxGifDelay), inside the picture. A failure (fail_file) when giflib
  /// fails.
  void add_frame(const PlacedPicture& frame, int delay);
  /// Adds the frame of `cells`, the pixels draw_area draws of them, drawn a
  /// line at a time as giflib takes them: no frame's picture is held.
  void add_area(const AreaCells& cells, CellFont& font, const PictureStyle& style, int delay);
  /// Where the bytes go as add_area makes them, once they add up to a piece
  /// of 16 KiB, rather than wait for take_output: a frame of a large picture
  /// is then never held whole, drawn or compressed.
  void set_sink(std::function<void(std::string_view)> sink) { sink_ = std::move(sink); }
  /// Ends the file; no frame may follow.
  void finish();
  /// The bytes made since the last call.
  std::string take_output();
  /// The bytes made so far, taken or not.
  long long size() const { return size_; }

 private:
  void start_frame(int left, int top, int width, int height, int delay);
  void put_line(std::uint8_t* line, int width);
  static int write_bytes(GifFileType* gif, const std::uint8_t* data, int length);
  [[noreturn]] void fail(int error) const;

  GifFileType* gif_ = nullptr;
  std::string out_;
  std::function<void(std::string_view)> sink_;
  long long size_ = 0;
};

}  // namespace cbm_screen

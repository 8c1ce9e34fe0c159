#pragma once

// The screen as an animated picture: each frame the cells that changed, drawn
// as the PNG's picture draws them, in the machine's 16 colours (the GIF's one
// colour table), written as a GIF by giflib as the frames come.

#include <cstdint>
#include <string>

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
  /// Ends the file; no frame may follow.
  void finish();
  /// The bytes made since the last call.
  std::string take_output();
  /// The bytes made so far, taken or not.
  long long size() const { return size_; }

 private:
  static int write_bytes(GifFileType* gif, const std::uint8_t* data, int length);
  [[noreturn]] void fail(int error) const;

  GifFileType* gif_ = nullptr;
  std::string out_;
  long long size_ = 0;
};

}  // namespace cbm_screen

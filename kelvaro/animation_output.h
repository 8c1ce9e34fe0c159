#pragma once

// kelvaro's animations: --gif writes the screen as it is drawn at a modem's
// pace as an animated GIF, --play draws it so in the terminal.

#include <functional>
#include <memory>

#include "cli/cli_run.h"
#include "screen/cbm_screen.h"
#include "screen/cell_font.h"
#include "screen/png_renderer.h"

namespace kelvaro {

/// The pace and the bounds of an animation.
struct AnimationChoices {
  /// Bits a second; ten make a character.
  long long baud = 2400;
  /// The most frames a GIF has, the last (the screen at the end) included.
  long long max_frames = 20000;
  /// Once a GIF is this large, no frame but the last is added.
  long long max_bytes = 64LL << 20;
};

inline constexpr long long kMinBaud = 10;
inline constexpr long long kMaxBaud = 10'000'000;

/// The screen's shape for a file, given its first bytes (its character set
/// may be guessed from them).
using ShapeFor = std::function<cbm_screen::ScreenShape(ByteView first)>;

/// --gif: the animated GIF of the screen as the file draws it at `pace`, each
/// frame the cells changed since the one before, in `font` and `style`. The
/// bytes go out as the frames are made. A frame bound reached is told as a
/// warning, and the last frame still shows the screen at the end.
std::unique_ptr<StreamTranslator> make_gif_stream(ShapeFor shape_for,
                                                  std::shared_ptr<cbm_screen::CellFont> font,
                                                  const cbm_screen::PictureStyle& style,
                                                  const AnimationChoices& pace, CliFile& file);

/// --play: the screen as the file draws it at `pace`, drawn on `display`
/// (the terminal of standard output; a failure of the file when null), each
/// tick the cells that changed, on `background`, by the clock of the file's
/// process. The terminal is put back however the play ends; a terminating
/// signal (Ctrl-C) ends it at the next tick.
std::unique_ptr<StreamTranslator> make_play_stream(ShapeFor shape_for, int background,
                                                   const AnimationChoices& pace,
                                                   platform::Display* display, CliFile& file);

}  // namespace kelvaro

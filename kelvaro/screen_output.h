#pragma once

// kelvaro's screens: --screen writes a CBM screen as UTF-8 text with colours,
// --png draws it as a picture; both through the screen model of screen/.

#include <memory>
#include <optional>
#include <vector>

#include "cli/cli_run.h"
#include "kelvaro/animation_output.h"
#include "screen/cbm_screen.h"
#include "screen/cell_font.h"
#include "screen/png_renderer.h"

namespace kelvaro {

/// animation: --gif; play: --play, in the terminal.
enum class ScreenOutput { none, text, picture, ansi, animation, play };
enum class ColourChoice { automatic, always, never };

struct ScreenChoices {
  ScreenOutput output = ScreenOutput::none;
  cbm_screen::ScreenShape shape;
  int background = cbm_palette::kStartBackground;
  int border = cbm_palette::kStartBorder;
  int scale = 2;
  ColourChoice colour = ColourChoice::automatic;
  /// --png draws the rows that scrolled off above the screen.
  bool scroll_back = false;
  /// The font of --font; without it, the default fonts' glyphs built in.
  std::string font_file;
  /// -u and --fit, for --ansi.
  bool utf8 = false;
  bool fit = false;
  /// The fonts, opened for the first picture and kept for the batch.
  std::shared_ptr<cbm_screen::CellFont> font;
  /// The pace and bounds of --gif and --play.
  AnimationChoices animation;
  /// The terminal --play draws on; null when the program has none.
  platform::Display* display = nullptr;
  cbm_screen::PictureStyle style() const { return {scale, background, border}; }
  /// The options given that shape a screen, as "--width", in their order:
  /// without --screen, --png, --ansi, --gif or --play they would do nothing.
  std::vector<std::string> given;
};

/// The screen options, with their ids (from 120 on).
std::vector<OptionSpec> screen_options();
/// Whether `id` is one of the screen options.
bool is_screen_option(int id);
/// Takes one of the screen options; a usage error (fail_usage) for what is
/// wrong with it.
void take_screen_option(ScreenChoices& choices, int id, ByteView value);

/// A usage error (fail_usage) for what is wrong with the screen options
/// together: one that goes only with a screen, or only with the other one,
/// given without it; a picture larger than kelvaro draws.
void check_screen_options(const ScreenChoices& choices);

/// The conversion of one file into its screen, in the character set `set` at
/// the start, or without one in the set guess_charset finds from the first
/// bytes the file gives (told in -v); a text screen counts its rows as the
/// file's lines. A failure (fail_file) when the font cannot be opened.
std::unique_ptr<StreamTranslator> make_screen_stream(ScreenChoices& choices,
                                                     std::optional<CbmCharset> set, CliFile& file);

}  // namespace kelvaro

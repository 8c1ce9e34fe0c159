#pragma once

// kelvaro --ansi: the screen a CBM file draws, written as an ANSI screen.

#include <functional>
#include <memory>

#include "ansi/ansi_screen_writer.h"
#include "cli/cli_run.h"
#include "screen/cbm_screen.h"

namespace kelvaro {

struct AnsiScreenChoices {
  bool utf8 = false;  ///< -u: UTF-8 instead of code page 437
  bool fit = false;   ///< --fit: each cell of a 40-column screen as two PC cells
  int background = cbm_palette::kStartBackground;
};

/// How the screen's rows are written for `choices`: the writer's options, its
/// stand-ins kelvaro's table for the glyphs code page 437 lacks.
ansi::AnsiWriteOptions ansi_write_options(const AnsiScreenChoices& choices);

/// The shape of a file's screen, from the first bytes it gives.
using ShapeFor = std::function<cbm_screen::ScreenShape(ByteView first)>;

/// The conversion of one file into its ANSI screen; the rows written are the
/// file's lines for -v. The file's SAUCE tail is the caller's to leave out.
std::unique_ptr<StreamTranslator> make_ansi_screen(const AnsiScreenChoices& choices,
                                                   ShapeFor shape_for, CliFile& file);

}  // namespace kelvaro

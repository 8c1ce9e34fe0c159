#pragma once

// kelvaro's conversions of the files that are not plain CBM text: a BASIC
// program is listed as the machine's LIST prints it, an art editor's screen
// (Petmate, the PETSCII editors' C export, a raw screen dump) is drawn as it
// was made; any other kind of file (machine code, an archive, a disk image
// named as one) is refused with what it looks like and what to run instead.

#include <functional>
#include <memory>
#include <optional>

#include "chars/byte_string.h"
#include "chars/cbm_charsets.h"
#include "cli/cli_run.h"
#include "kelvaro/screen_output.h"

namespace kelvaro {

/// How the file's text is written, line by line: the CBM bytes of one line
/// into its output text (control codes as the options name them), without
/// its line end; `set` is the character set the line is shown in, or, for
/// kAsChosen, the one the options chose.
using LineText = std::function<ByteString(ByteView cbm_line, const CbmCharset* set)>;

/// What kelvaro writes, as its options chose it.
struct OutputChoice {
  enum class Way { text, screen, seq };
  Way way = Way::text;
  /// For text: each line, and the line end.
  LineText line_text;
  ByteString line_end;
  /// For text in UTF-8, an editor's screen is written as --screen writes it
  /// without colours (a reverse cell as its inverse glyph), through these.
  ScreenChoices* utf8_screen = nullptr;
  /// For a screen: the options, and the set the screen starts in.
  ScreenChoices* screen = nullptr;
  std::optional<CbmCharset> screen_set;
  /// The frame of a file of several that is converted, from 1.
  int frame = 1;
};

/// The look at the start of an input (FileSetup::examine) that tells its kind
/// and, for a program or an editor's screen, puts its conversion in place of
/// the plain one; CBM text is left to the plain one. Refuses (fail_file) a file
/// of a kind kelvaro does not read.
std::function<bool(const InputStart&, FileSetup&)> examine_input(const OutputChoice& choice,
                                                                 CliFile& file);

/// Whether `path` is named as a file that may hold several frames (.petmate,
/// .json, .c).
bool may_hold_frames(ByteView path);
/// The number of frames of the art editor's file `bytes`; 0 when it is none
/// or cannot be read (its conversion then says why).
std::size_t frames_in(ByteView bytes);

/// --seq for CBM text: the stream as it is.
std::unique_ptr<StreamTranslator> make_copy_stream();

}  // namespace kelvaro

#pragma once

// An ANSI screen file made into CBM text: bytes -> characters -> the terminal's
// canvas -> the CBM screen's cells -> the CBM text that prints them. The file is
// taken in pieces as it is read; what it holds is drawn as it comes, so memory
// follows the screen drawn, not the file.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ansi/bbs_codes.h"
#include "ansi/cbm_screen_plan.h"
#include "ansi/sauce.h"
#include "ansi/screen_text.h"
#include "chars/byte_string.h"

namespace ansi {

/// The widest screen a file's SAUCE record may ask for, and the tallest screen
/// drawn.
inline constexpr int kMaxScreenWidth = 1024;
inline constexpr int kMaxScreenRows = 10000;

struct AnsiOptions {
  /// The screen file is UTF-8, not code page 437.
  bool utf8 = false;
  /// The CBM screen's width, its background and character set, and the table
  /// of glyphs.
  CbmPlanOptions plan;
  /// Start with the clear-screen code.
  bool clear = false;
  /// With `utf8`, asked of each character beyond ASCII before the screen is
  /// drawn: whether the CBM screen cannot show it. Then it sets `letters` to
  /// the characters drawn in its place (Latin letters), or leaves it empty
  /// when there are none: the character is then drawn as it is, as a blank,
  /// and counted as dropped.
  std::function<bool(char32_t c, std::u32string& letters)> stand_in;
  /// Called between the pieces of a long drawing, to let a pending signal end
  /// it (it may throw).
  std::function<void()> between_pieces;
  /// The tallest screen drawn (less where a test wants it).
  int max_rows = kMaxScreenRows;
  /// The BBS colour codes read beside ECMA-48; unset: those whose form the
  /// file holds most often (bbs_codes.h).
  std::optional<ColourCodes> codes;
};

/// The characters of a UTF-8 screen that nothing could stand in for.
struct DroppedCharacters {
  std::uint64_t count = 0;
  std::size_t line = 0;    ///< where the first is: by line feeds from 1
  std::size_t column = 0;  ///< in characters from 1
};

struct AnsiConversion {
  ByteString cbm;
  CbmScreenPlan plan;
  DroppedCharacters dropped;
  /// Control sequences left out for more parameters than the PC knows.
  std::uint64_t sequences_too_long = 0;
  /// For a code page 437 file: whether it looks like UTF-8.
  Utf8Hint utf8_hint = Utf8Hint::none;
  /// The SAUCE record of a file too long to be held until its end, when it
  /// asks for another width or iCE colours than the screen was drawn with.
  std::optional<Sauce> record_not_followed;
  /// The BBS colour codes read.
  ColourCodes codes = ColourCodes::none;
};

/// A file up to this size is held whole until its SAUCE record (at its end)
/// says how wide the screen is and what blink means; a longer one is drawn as
/// it comes, 80 columns wide without iCE colours.
inline constexpr std::size_t kHeldScreenBytes = std::size_t{1} << 20;

class AnsiTerminal;

/// One screen file, converted as its bytes come.
class AnsiScreenReader {
 public:
  explicit AnsiScreenReader(AnsiOptions options);
  ~AnsiScreenReader();
  AnsiScreenReader(const AnsiScreenReader&) = delete;
  AnsiScreenReader& operator=(const AnsiScreenReader&) = delete;

  /// Takes the next bytes of the file. Throws a RunFailure (fail_file) saying
  /// what is wrong with the file when it cannot be converted.
  void feed(ByteView bytes);
  /// After the last byte: the conversion. Throws as feed does.
  AnsiConversion finish();

 private:
  void start_drawing(const std::optional<Sauce>& sauce);
  ByteView text_part(ByteView bytes);
  void draw(ByteView text);
  void draw_characters(std::u32string_view text);

  AnsiOptions options_;
  SauceTailCut tail_;
  // The text held until the record is known, while the file is short enough.
  ByteString held_;
  std::unique_ptr<AnsiTerminal> terminal_;
  std::optional<Sauce> drawn_with_;
  ScreenTextDecoder decoder_;
  bool text_ended_ = false;
  AnsiConversion result_;
  // The characters of the piece being drawn, and the place of the next one (for
  // the dropped characters).
  std::u32string characters_;
  std::u32string drawn_;
  std::size_t line_ = 1;
  std::size_t column_ = 1;
};

/// Converts the whole screen file `file`; throws as AnsiScreenReader does.
AnsiConversion convert_ansi_screen(ByteView file, const AnsiOptions& options);

}  // namespace ansi

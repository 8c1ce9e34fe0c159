#pragma once

// The character set a CBM file was drawn in, when the file does not say. The
// two sets share the unshifted letters (small in the text set, capitals in
// the graphics set) and differ in the shifted ones: capitals in the text
// set, line and shape graphics in the graphics set. How the shifted letters
// stand among the others tells which the artist meant.

#include <cstdint>
#include <span>

#include "chars/cbm_charsets.h"

namespace cbm_screen {

struct CharsetGuess {
  CbmCharset set = CbmCharset::text;
  /// Why: the file's own switch code, its letters, or nothing to go by.
  enum class Reason { switch_code, letters, no_evidence } reason = Reason::no_evidence;
  /// The evidence counted (for the text set: capitalised words, twice each;
  /// for the graphics set: shifted letters standing alone, and runs of one
  /// shifted letter drawn as a line).
  int text_points = 0;
  int graphics_points = 0;
};

/// The set the screen should start in to show `bytes` (the start of a file)
/// as meant:
/// - a file whose first switch code (14 to the text set, 142 to the graphics
///   set) comes before its first letter shows every letter in the set it
///   chose, whichever it starts in: the text set;
/// - a first switch after some letters switches away from the set those
///   letters were drawn in: 14 means they were in the graphics set, 142 in
///   the text set;
/// - otherwise the letters before any switch decide. A word of a shifted
///   letter and two or more unshifted ones ("Hello") is a capitalised word of
///   the text set (in the graphics set a graphic before a word); a shifted
///   letter with no letter beside it, or three or more of the same shifted
///   letter in a row, is a graphic of the graphics set (in the text set a
///   capital alone among graphics). Colour and reverse codes are passed over,
///   other control codes end a word. The graphics set when its points are
///   more than the text set's, each capitalised word counting two; the text
///   set when nothing counts.
CharsetGuess guess_charset(std::span<const std::uint8_t> bytes);

}  // namespace cbm_screen

#pragma once

// The CBM-to-IBM translation for every choice of the command line: either CBM
// character set, the exact form that never approximates a glyph, and UTF-8
// output.

#include <cstdint>

#include "chars/byte_string.h"
#include "chars/cbm_charsets.h"
#include "chars/char_table.h"
#include "kelvaro/cbm_to_ibm.h"

namespace kelvaro {

/// The CBM-to-IBM table for the graphics set, 191 entries, in the form of
/// cbm_to_ibm_table: source set the bytes 32, 33, 35 to 127 and 160 to 255;
/// target set the nearest code page 437 glyph. 32-96 and 160-191 translate as in
/// cbm_to_ibm_table but for the capitals 65-90, which give "A" to "Z"; the
/// graphic symbols 97-122 give line and box pieces, "\" and "/" for the
/// diagonals, "X" for the cross, ■ for the ball, and the small letters "s",
/// "h", "d", "c" and "o" for ♠ ♥ ♦ ♣ and the circle (the graphics set has no
/// small letters, so these read as stand-ins; code page 437 has the suits only
/// at control bytes, which a text file must not hold). The duplicates
/// 192-255 translate like their canonical codes, 255 like 126 (π).
extern const CharTable cbm_to_ibm_graphics_table;

/// How the CBM text is written. Made from a ControlMode alone, it is the
/// dialogue's output: the text set through cbm_to_ibm_table, in code page 437.
struct IbmOutput {
  IbmOutput(ControlMode control_mode = ControlMode::convert) : mode(control_mode) {}

  ControlMode mode;
  CbmCharset set = CbmCharset::text;
  /// Never approximate a glyph or drop a code: see translate_cbm_char.
  bool exact = false;
  /// UTF-8 instead of code page 437.
  bool utf8 = false;
  /// With utf8 and not exact: the code page 437 glyph the table gives, in
  /// UTF-8, instead of the glyph itself.
  bool cp437_shapes = false;
  /// Control codes by petcat's names (petcat_control_name) instead of ours.
  bool petcat_names = false;
};

/// The IBM bytes for CBM byte `k` written as `output` says; the one translation
/// of both the dialogue and the command line.
///
/// A control code gives its brace name in `convert` mode (control_code_name;
/// with `exact`, "{$xx}" where it has none: 27, 128, 130-132, 142, 143), and
/// nothing in `miss_out` mode, which the user chose to leave control codes out.
///
/// A byte with a glyph, in code page 437: the table of the set
/// (cbm_to_ibm_table or cbm_to_ibm_graphics_table), 34 for the double quote;
/// with `exact`, that byte only when its glyph is the very glyph of k
/// (cp437_code_point against cbm_unicode), else "{$xx}".
///
/// A byte with a glyph, in UTF-8: the UTF-8 form of cbm_unicode(k, set), with
/// or without `exact`; with `cp437_shapes` (and not `exact`), the UTF-8 form
/// of the glyph of the code page 437 result instead.
///
/// At most 8 bytes; never a byte 0-31 or 127, and never "{" or "}" outside a
/// brace name. Pure.
ByteString translate_cbm_char(std::uint8_t k, IbmOutput output);

}  // namespace kelvaro

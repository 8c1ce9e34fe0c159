#pragma once

// The translation of one IBM byte (code page 437) into CBM text, for the
// dialogue and the command line alike: the character table, the double quote,
// the blocks drawn in reverse video, and the forms the command line adds (the
// graphics set, and the table mended where the dialogue's gives another shape).

#include <cstdint>

#include "chars/byte_string.h"
#include "chars/cbm_charsets.h"
#include "chars/char_table.h"

namespace dusmeri {

/// Which text-set table translates: the dialogue's own, byte for byte, or the
/// command line's, which mends the cells where that one writes another shape.
enum class TableForm {
  classic,  ///< the dialogue's table, unchanged (also `--classic`)
  mended,   ///< the command line's default; see ibm_to_cbm_mended_table
};

/// What a PC character is translated for: the CBM character set and, for the
/// text set, the table's form. The graphics set has one form only.
struct CbmTarget {
  CbmCharset set = CbmCharset::text;
  TableForm form = TableForm::classic;
};

/// The IBM-to-CBM table, 221 entries. Source set: the bytes 32, 33, 35 to 221 and
/// 224 to 255 in ascending order; target set: the nearest CBM character for each.
/// No target byte is a CBM control code (0-31, 128-159).
extern const CharTable ibm_to_cbm_table;

/// IBM ▐ (222) in CBM text: reverse on, left half block, reverse off.
inline constexpr ByteView right_half_block_sequence = "\x12\xA1\x92";

/// IBM ▀ (223) in CBM text: reverse on, lower half block, reverse off.
inline constexpr ByteView upper_half_block_sequence = "\x12\xA2\x92";

/// IBM █ (219) in the graphics set and in the mended text table: reverse on,
/// space, reverse off.
inline constexpr ByteView full_block_sequence = "\x12\x20\x92";

/// The command line's text-set table, 220 entries: source set as
/// ibm_to_cbm_table less 219 (full_block_sequence), target set for each IBM byte
/// with glyph g and ibm_to_cbm_table target t:
/// 1. where the text set shows g itself: t if t shows g there, else the
///    canonical code of g (▒ gives 166, the no-break space 160);
/// 2. else, where t is a letter: that letter in the case of g when g is a
///    letter (é gives 69, É 101, ß 66, Σ 101), else in the case t has as ASCII
///    (√ gives 74, a small j), the CBM text set having the cases the other
///    way round from ASCII;
/// 3. else t.
/// No target is a control code.
extern const CharTable ibm_to_cbm_mended_table;

/// The IBM-to-CBM table for the graphics set, 220 entries: source set as
/// ibm_to_cbm_mended_table; target set, for each IBM byte with glyph g and
/// ibm_to_cbm_table target t:
/// 1. where the graphics set shows g itself: t if t shows g there, else the
///    canonical code of g (▒ gives 166, π 126, the no-break space 160);
/// 2. else the backslash (92), which the text table draws as the opposite
///    diagonal /, gives the falling diagonal ╲ (109);
/// 3. else, where t is a letter: that letter's code 65-90, the graphics set
///    having capitals only (both "a" and "A" give 65, é gives 69);
/// 4. else t where it shows the same glyph in both sets;
/// 5. else a graphics-set stand-in for a target that is a text-set-only glyph:
///    ░ (176) gives the medium shade 166 and ⌂ (127) the up arrow 94.
/// No target is a control code.
extern const CharTable ibm_to_cbm_graphics_table;

/// The CBM bytes that stand in, for `target`, for `glyph` when it is one of the
/// glyphs code page 437 shows for the control bytes 1 to 31 (☺ ☻ ♥ ♦ ♣ ♠ • ◘ ○
/// ◙ ♂ ♀ ♪ ♫ ☼ ► ◄ ↕ ‼ ¶ § ▬ ↨ ↑ ↓ → ← ∟ ↔ ▲ ▼), which a PC screen draws where
/// a file has the byte: the glyph itself where the set shows it (the suits,
/// the ball and the circle of the graphics set, ↑ and ←), else the nearest
/// shape (▬ the lower three-eighths block, ∟ the corner └, ► and → the sign >,
/// ↓ and ▼ a v, ¶ and § the letters P and S, the inverse bullet and circle
/// the same in reverse video, the suits of the text set a star and the heart
/// a v). Empty for any other character and for the classic table, which has
/// no control glyphs. Pure.
ByteString translate_control_glyph(char32_t glyph, CbmTarget target);

/// The CBM bytes for the IBM byte `k` written for `target`: one byte for every
/// byte in the target's table (ibm_to_cbm_table for the classic text set,
/// ibm_to_cbm_mended_table for the mended one, ibm_to_cbm_graphics_table for
/// the graphics set) and for the double quote (34); the three bytes of a
/// half-block sequence for 222 and 223, and of full_block_sequence for 219 but
/// in the classic table; an empty string (the byte is dropped) for the control
/// characters 0 to 31. The dialogue calls it with the default target. Pure.
ByteString translate_ibm_char(std::uint8_t k, CbmTarget target = {});

}  // namespace dusmeri

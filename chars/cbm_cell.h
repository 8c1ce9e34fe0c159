#pragma once

// One character cell of a CBM screen, as the machine keeps it: the screen code
// the video chip reads (bit 7 set for a reverse cell) and the cell's colour.
// The screen model's cells are these, and so are the cells planned from a PC
// screen and the cells the writers turn into CBM or ANSI text; the PETSCII
// code that prints a cell's glyph is one conversion away.

#include <cstdint>

#include "chars/cbm_charsets.h"
#include "chars/cbm_palette.h"

/// The screen code that PETSCII printable `k` (32-127, 160-255) puts on the
/// screen: 32-63 stay, 64-95 give 0-31, 96-127 give 64-95, 160-191 give 96-127;
/// 192-255 give the code of the byte they print as.
constexpr std::uint8_t screen_code_of(std::uint8_t k) {
  k = cbm_canonical_code(k);
  if (k >= 160) return static_cast<std::uint8_t>(k - 64);
  if (k >= 96) return static_cast<std::uint8_t>(k - 32);
  if (k >= 64) return static_cast<std::uint8_t>(k - 64);
  return k;
}

/// The canonical PETSCII code (32-127 or 160-191) that shows the glyph of
/// screen code `code`, its reverse bit left out.
constexpr std::uint8_t petscii_of_screen_code(std::uint8_t code) {
  code &= 0x7F;
  if (code < 32) return static_cast<std::uint8_t>(code + 64);
  if (code < 64) return code;
  if (code < 96) return static_cast<std::uint8_t>(code + 32);
  return static_cast<std::uint8_t>(code + 64);
}

struct CbmCell {
  std::uint8_t code = kBlankCode;                 ///< the screen code, bit 7 for reverse video
  std::uint8_t colour = cbm_palette::kStartText;  ///< 0 to 15

  static constexpr std::uint8_t kBlankCode = 32;
  static constexpr std::uint8_t kReverseBit = 0x80;

  /// The cell that PETSCII printable `k` prints, in reverse video or not, in
  /// `colour` (0-15).
  static constexpr CbmCell from_petscii(std::uint8_t k, bool reverse, int colour) {
    return {static_cast<std::uint8_t>(screen_code_of(k) | (reverse ? kReverseBit : 0)),
            static_cast<std::uint8_t>(colour)};
  }

  constexpr bool reverse() const { return (code & kReverseBit) != 0; }
  /// The canonical PETSCII code (32-127, 160-191) that prints the cell's glyph.
  constexpr std::uint8_t petscii() const { return petscii_of_screen_code(code); }
  /// A cell that shows nothing but the background: a space, plain or shifted.
  constexpr bool blank() const { return code == 32 || code == 96; }
  constexpr bool operator==(const CbmCell&) const = default;
};
